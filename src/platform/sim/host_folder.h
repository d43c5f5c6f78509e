// The real folders and files behind the simulated machine's files, in the host's own terms: a
// folder is held open, and every name inside it is opened relative to it without following a
// link, so nothing on the way can lead out of the machine. Implemented once per host system
// (sim/posix/, sim/win32/); errors are the platform's error codes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace sim {

enum class HostEntry { Missing, File, Folder, Link };

// How OpenFile opens a name: fopen's modes without the binary flag.
enum class HostOpen { Read, ReadWrite, Write, WriteRead, Append, AppendRead };

class HostFolder {
 public:
  HostFolder() = default;
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  HostFolder(HostFolder&& other) noexcept;
  HostFolder& operator=(HostFolder&& other) noexcept;
  ~HostFolder();

  bool IsOpen() const;

  // A new folder under the host's temporary folder, only for its owner, with a fresh name
  // (never an existing path). *path is its host path.
  static std::uint32_t MakeTemporary(HostFolder* out, std::string* path);
  std::uint32_t Duplicate(HostFolder* out) const;

  // The folder `name` inside this one; ERROR_FILE_NOT_FOUND when missing, ERROR_ACCESS_DENIED
  // for a link, ERROR_PATH_NOT_FOUND for a file.
  std::uint32_t OpenFolder(const std::string& name, HostFolder* out) const;
  // A new folder, only for the owner; ERROR_ALREADY_EXISTS when the name is taken.
  std::uint32_t MakeFolder(const std::string& name) const;
  // The entry whose name equals `name` without case; `name` itself when none does.
  std::string MatchEntry(const std::string& name) const;
  // What `name` is ("" for this folder itself).
  std::uint32_t Inspect(const std::string& name, HostEntry* kind) const;
  // Opens a regular file (made only for the owner when created); a folder or a link is
  // ERROR_ACCESS_DENIED. The stream is binary.
  std::uint32_t OpenFile(const std::string& name, HostOpen how, FILE** out) const;
  std::uint32_t Remove(const std::string& name) const;

 private:
  struct Held;
  Held* held_ = nullptr;
};

// A new file for its owner only at a host path, never through a link: ERROR_FILE_EXISTS when
// anything is there already, ERROR_PATH_NOT_FOUND when its folder is missing.
// `onWriteFailure`, when given, hears of each write to the stream that fails (where the host
// system lets it be watched), with the reason, so a caller that goes on without can be told.
std::uint32_t CreateNewHostFile(const std::string& hostPath, bool readToo, FILE** out,
                                std::function<void(std::uint32_t error)> onWriteFailure = {});

// Removes a host folder and everything in it, links without following them; false with *why
// (when given) when something could not be removed.
bool RemoveHostTree(const std::string& hostPath, std::string* why = nullptr);

// The host's id of this process.
std::uint32_t HostProcessId();

}  // namespace sim
