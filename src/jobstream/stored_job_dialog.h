// The manual-duplex dialog data inside the stored-job record (from its byte 104). Its body
// lives in stored_job_dialog_pending.cpp until the manual-duplex dialog lands; pending, it
// leaves the block as the caller gave it.
#pragma once

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

// record holds the whole stored-job record; input's first 32-bit value is the spooler job id.
void FillStoredJobDialogData(BYTE* record, PerJobRecord& job, const devmode::Record& settings,
                             HANDLE printer, const BYTE* input, ULONG inputSize);

}  // namespace kv
