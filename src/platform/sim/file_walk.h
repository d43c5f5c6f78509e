// Resolving a Windows path on the simulated machine to a real folder and a name in it. The walk
// starts at the machine's root folder and opens each part without following a link, so a link
// anywhere in the path is never followed out of the machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/host_folder.h"
#include "platform/win_types.h"

namespace sim {

// An open folder and the last part's name in it (matched without case when an entry
// of that name exists; the given spelling otherwise). Empty leaf for a drive's own folder.
class WalkedPath {
 public:
  WalkedPath() = default;
  WalkedPath(const WalkedPath&) = delete;
  WalkedPath& operator=(const WalkedPath&) = delete;
  WalkedPath(WalkedPath&& other) noexcept = default;

  const HostFolder& folder() const { return folder_; }
  const std::string& leaf() const { return leaf_; }

 private:
  friend bool WalkToParent(std::u16string_view, bool, WalkedPath*, DWORD*);
  HostFolder folder_;
  std::string leaf_;
};

// The host names of a Windows path's parts: the drive as a lower-case letter, then each part
// ("." and empty parts left out). False with *error when the path is not absolute, climbs out
// with ".." (ERROR_PATH_NOT_FOUND), or a part holds a NUL or a colon (a named stream of a file
// on the platform, never a file of its own) or is longer than 255 bytes (ERROR_INVALID_NAME).
bool SplitMachinePath(std::u16string_view windowsPath, std::vector<std::string>* parts,
                      DWORD* error);

// Walks to the folder holding the last part of `windowsPath`. With `makeFolders` missing folders
// are made (owner-only). False with *error (a platform error code) when the path is not absolute,
// climbs out with "..", passes through a link or a file, a part is longer than 255 bytes or holds
// a NUL, or a folder is missing.
bool WalkToParent(std::u16string_view windowsPath, bool makeFolders, WalkedPath* out, DWORD* error);

}  // namespace sim
