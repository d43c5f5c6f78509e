// The job's facts recorded at the start of a document: job id, document name and spool data
// type (with the stored-job names the PJL job header needs).
#pragma once

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

void RecordDocumentFacts(PDEVOBJ pdevobj, PerJobRecord& record, LPCWSTR documentName, DWORD jobId);

}  // namespace kv
