// What an ending signal's handler may call on the machine, declared without the machine's types
// so a host file that sees the host system's own headers can call it.
#pragma once

#include <string>

namespace sim {

// The machine's folder (and its tree in the system's registry) goes now (see
// Machine::RemoveFileRootOnSignal).
void RemoveMachineFolderOnSignal();
// At the command's end: false with *error when the folder or the registry tree could not be
// removed.
bool RemoveMachineFolder(std::string* error);

}  // namespace sim
