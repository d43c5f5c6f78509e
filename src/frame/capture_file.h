// The document's capture file: a private temporary file ("VX_....tmp" in the temporary folder)
// that receives a copy of every byte of the job while the record's captureActive is set, and
// the two ways its bytes are sent to the spooler again.
#pragma once

#include "frame/per_job_record.h"
#include "platform/win_types.h"

namespace kv {

// Creates a new capture file (exclusively, only for its owner, never through a link) and sets
// captureActive; false, with nothing captured, when it cannot be created.
bool StartCapture(PerJobRecord& record);
// Appends the bytes; false when there is no capture file or the write failed.
bool AppendToCapture(PerJobRecord& record, const void* bytes, DWORD size, DWORD* appended);
// Sends the whole capture `times` times; false on the first write that fails.
bool SendCaptureCopies(HANDLE printer, PerJobRecord& record, int times);
// Sends the capture from its first "@PJL ENTER LANGUAGE=" on, after a universal exit; a
// capture without that marker is sent whole. False when a write fails.
bool SendCaptureFromLanguageSwitch(HANDLE printer, PerJobRecord& record);
// Everything appended is in the file, for a reader that opens it by its path.
bool FlushCapture(PerJobRecord& record);
// Closes and deletes the capture file; captureActive 0 and the path emptied.
void EndCapture(PerJobRecord& record);
bool HasCapture(const PerJobRecord& record);

}  // namespace kv
