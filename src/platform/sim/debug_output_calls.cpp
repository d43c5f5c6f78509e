// The simulated machine keeps what was sent to the debugger, one entry per call.
#include "platform/debug_output.h"
#include "platform/sim/machine.h"

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  auto guard = sim::machine().lock();
  sim::machine().DebugOutput().emplace_back(text);
}
