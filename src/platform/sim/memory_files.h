// The simulated machine's files while no real folder holds them. A machine description puts its
// files here; lookups that only ask whether something is there, or read a file whole, are
// answered from memory, so a command that never needs a real file touches no disk. The first
// call that needs a real file has them laid out in the machine's root folder, after which the
// folder is the only truth.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace sim {

class MemoryFiles {
 public:
  MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;
  ~MemoryFiles();

  // Back to the standard folders alone.
  void Clear(const std::vector<std::u16string>& standardFolders);

  // Writes a file, making its folders; the same refusals as writing it in the real folder
  // (0, or ERROR_PATH_NOT_FOUND through a file, ERROR_ACCESS_DENIED onto a folder or a drive,
  // ERROR_INVALID_NAME for a part with a NUL or longer than 255 bytes).
  DWORD Put(std::u16string_view windowsPath, std::string_view bytes);

  // What is at a path: error 0 and whether it is a folder (a file's bytes in *bytes when asked
  // for), or the error the real folder would give (ERROR_FILE_NOT_FOUND for a missing last part,
  // ERROR_PATH_NOT_FOUND for a missing folder or a file on the way).
  struct Entry {
    DWORD error = 0;
    bool folder = false;
  };
  Entry Find(std::u16string_view windowsPath, std::string* bytes = nullptr) const;

  bool HasFiles() const;
  // Every file as a Windows path spelled as first put, with its bytes, in the order put.
  void ForEachFile(
      const std::function<void(const std::u16string& path, const std::string& bytes)>& visit) const;

 private:
  struct Node;
  std::unique_ptr<Node> root_;
  size_t files_ = 0;
};

}  // namespace sim
