// Code modules on the simulated machine: the functions a module file exports, registered by
// the file's path. A module is loaded like any other (the file must exist); GetProcAddress
// finds its exports here.
#pragma once

#include <map>
#include <string>

#include "platform/wide_text.h"
#include "platform/win_types.h"

namespace sim {

using ExportedFunction = void (*)();

struct FakeExports {
  std::map<std::u16string, std::map<std::string, ExportedFunction>, platform::CaseInsensitiveLess>
      byPath;

  template <typename Fn>
  void Add(std::u16string_view path, const std::string& name, Fn* function) {
    byPath[std::u16string(path)][name] = reinterpret_cast<ExportedFunction>(function);
  }
};

}  // namespace sim
