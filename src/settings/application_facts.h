// What the plug-in knows about the application it runs in: the executable's path and file
// name. The behaviour-flag table of known applications grows on this object.
#pragma once

#include <string>

namespace kv {

inline constexpr size_t kMaxExecutablePath = 260;      // units, with the terminator
inline constexpr size_t kMaxExecutableFileName = 259;  // UTF-8 bytes

class ApplicationFacts {
 public:
  // Reads the executable's path; false (names left empty) when the platform has none.
  bool Identify();

  // As the platform reports it, cut to 259 units.
  const std::u16string& FullPath() const { return fullPath_; }
  // UTF-8, the part after the last backslash, cut to 259 bytes on a character boundary.
  const std::string& FileName() const { return fileName_; }

 private:
  std::u16string fullPath_;
  std::string fileName_;
};

}  // namespace kv
