// What an ending signal's handler may call on the machine, declared without the machine's types
// so a host file that sees the host system's own headers can call it.
#pragma once

namespace sim {

// The machine's folder goes now (see Machine::RemoveFileRootOnSignal).
void RemoveMachineFolderOnSignal();

}  // namespace sim
