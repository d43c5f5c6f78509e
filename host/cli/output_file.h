// The command's output files, opened when the command starts so a place that cannot be written
// is reported before any work runs. A regular file (or a new one) is written beside its place as
// a fresh NAME.partial (never through a link or a FIFO planted there; the old file's mode kept)
// and moved there only when every output of the command was written whole, so a failed or
// interrupted command never leaves a cut file nor destroys the previous one. A link is followed
// to its target, which is replaced the same way in the target's folder. A device, FIFO or socket
// is written in place, never replaced. "-" (and /dev/stdout, /dev/fd/N) is the descriptor itself.
// Each host system opens its files in its own way (system/posix/, system/win32/output_file.cpp).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing as above; false with *error ("cannot write PATH: reason").
  bool Open(const std::string& path, std::string* error);
  // Buffered; false with *error naming the file and the reason as soon as a write fails.
  bool Write(std::string_view bytes, std::string* error);
  bool Flush(std::string* error);
  // Flushed and closed; a partial file stays until Move (or the destructor removes it).
  bool Close(std::string* error);
  // Moves a closed partial file over its place.
  bool Move(std::string* error);
  // Removes the partial file, if any; a device or descriptor is left as it is.
  void Discard();

  // How messages name it: the path given, or "standard output".
  const std::string& name() const { return name_; }

 private:
  bool Fail(const std::string& what, int reason, std::string* error);

  std::string name_;
  std::string place_;    // the file the partial file replaces
  std::string partial_;  // empty when written in place
  int fd_ = -1;
  bool ownsFd_ = false;
  std::string buffer_;
};

// The identity two outputs are compared by: the file itself when it exists (also through links
// or "-"), else its folder and name. Empty only for a path that cannot be looked at at all.
std::string OutputIdentity(const std::string& path);

// All outputs of one command, each given by its path ("-" for standard output).
class Outputs {
 public:
  // 2 (a usage error, nothing opened) when two outputs name the same file; 1 when one cannot be
  // opened (none is left opened); 0 when all are open. *error says which and why.
  int Open(const std::vector<std::string>& paths, std::string* error);
  OutputFile& operator[](size_t i) { return *files_[i]; }
  size_t size() const { return files_.size(); }
  // Every output flushed and closed, then every partial file moved into place; false (and no
  // partial file left) when one fails.
  bool Commit(std::string* error);
  // Leaves every previous file as it was.
  void Discard();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// The neighbour a file is written to before it is moved into place.
std::string PartialPath(const std::string& path);

}  // namespace host
