// `kvrend print --debug-output`: what the plug-in wrote to the debugger, on standard error.
#pragma once

namespace host {

// Prints the debugger output recorded by the simulated machine to standard error when the
// process ends, after the plug-in's own teardown (its leak report runs at unload).
void PrintDebugOutputAtExit();

}  // namespace host
