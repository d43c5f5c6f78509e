// What the shell was asked to open, and what it answers.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace sim {

struct ShellOpen {
  std::u16string verb;
  std::u16string file;
  std::u16string parameters;
  INT show = 0;
};

struct ShellState {
  std::vector<ShellOpen> opens;
  ULONG_PTR result = 42;  // above 32: success
};

}  // namespace sim
