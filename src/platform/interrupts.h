// Ending the kvrend command cleanly when it is interrupted. Host facility, not a platform call.
#pragma once

#include <string>

namespace platform {

// From now on SIGINT, SIGTERM and SIGHUP end the process only after the files registered below
// and the simulated machine's folder are removed; the process then ends by that same signal.
// SIGPIPE is ignored, so a write to a closed pipe fails like any other write. Call it before
// any thread starts (the signals are blocked in every thread but one that waits for them).
void EndCleanlyOnSignals();
// At a normal end: the waiting thread ends (the signals stay blocked).
void StopEndingCleanlyOnSignals();

// A host file (an output being written) to remove if the process is interrupted; Keep undoes it
// once the file has its final name.
void RemoveIfInterrupted(const std::string& hostPath);
void KeepIfInterrupted(const std::string& hostPath);

}  // namespace platform
