// Where the tests find the source tree's fixtures and the built programs. The folders come from
// one generated file rather than the compile flags, so that a clone in another folder compiles
// every other test file to the same objects (and the compiler cache can reuse them).
#pragma once

#include <string>
#include <string_view>

#include "host/system/host_system.h"

namespace testpaths {
extern const char kSourceDir[];
extern const char kBinDir[];
}  // namespace testpaths

// A path under the source tree or the build's bin folder; `rest` starts with '/'.
inline std::string SourcePath(std::string_view rest) {
  return std::string(testpaths::kSourceDir) + std::string(rest);
}
inline std::string BinPath(std::string_view rest) {
  return std::string(testpaths::kBinDir) + std::string(rest);
}

// A program or a library built beside the tests, named as this host names them ("kvrend",
// "kvrend.exe"; "libkvrend01.so", "kvrend01.dll").
inline std::string ProgramFileName(std::string_view name) {
  return std::string(name) + host::ProgramSuffix();
}
inline std::string BinProgram(std::string_view name) {
  return BinPath("/" + ProgramFileName(name));
}
inline std::string BinLibrary(std::string_view stem) {
  return BinPath("/" + host::LibraryFileName(std::string(stem)));
}
