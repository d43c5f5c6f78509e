// Ending the kvrend command cleanly when it is interrupted. Host facility, not a platform call.
#pragma once

#include <string>

namespace platform {

// From now on every catchable signal that ends a process (INT, TERM, HUP, QUIT, ALRM, USR1,
// USR2, XFSZ, PIPE) ends it only after the files registered below and the simulated machine's
// folder are removed; the process then ends by that same signal. A write to a closed pipe or
// past the file-size limit fails like any other write. Call it before any thread starts (the
// signals are blocked in every thread but one that waits for them).
void EndCleanlyOnSignals();
// At a normal end: the waiting thread ends (the signals stay blocked).
void StopEndingCleanlyOnSignals();

// A host file (an output being written) or folder to remove if the process is interrupted
// (latest registered first, so a folder goes after the files in it); Keep undoes it once the
// file has its final name.
void RemoveIfInterrupted(const std::string& hostPath);
void KeepIfInterrupted(const std::string& hostPath);

// A child process the command waits for, sent SIGTERM by the same clean-up; 0 when there is none.
void EndWithCommand(int processId);

// Ends the process at once with `status` after the same clean-up (for a failure that makes the
// rest of the work pointless, such as an output that can no longer be written).
[[noreturn]] void EndNow(int status);

// Removes the simulated machine's folder, if it was made, and its tree in the system's registry
// when it runs on that; false with *error when it (or something in it) cannot be removed.
bool RemoveMachineFolder(std::string* error);

}  // namespace platform
