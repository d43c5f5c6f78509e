// The job's facts that the document and page starts keep in the per-job record: document name,
// job id, spool data type, the stored-job names and the PIN of a private job.
#pragma once

#include "platform/oem.h"

namespace kv {

// At document start, before the core's own DrvStartDoc.
void RecordDocumentFacts(PDEVOBJ pdevobj, const WCHAR* documentName, DWORD jobId);
// At page start: a PIN the settings still lack is taken from the job's parameters.
void RecordPageFacts(PDEVOBJ pdevobj);

}  // namespace kv
