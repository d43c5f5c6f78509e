#include "host/core/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/debugger_state.h"

namespace host {

namespace {

void PrintDebugOutput() {
  const std::string out = sim::Debugger().Output();
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void PrintDebugOutputAtExit() {
  // Handlers run in reverse order of registration: registered before the plug-in loads, this
  // one runs after the plug-in's unload-time report.
  static bool registered = false;
  if (!registered) registered = std::atexit(PrintDebugOutput) == 0;
}

}  // namespace host
