// What the private escapes hand on to other parts of the job: the manual-duplex dialog step and
// N-up procedure of escape 3882, the constraint-form list of 3880 and the stored-job record of
// 3900. Each is one call site; until its own work lands the body answers as a missing facility
// does: it changes nothing.
#pragma once

#include "frame/per_job_record.h"
#include "jobstream/injection_context.h"
#include "platform/oem.h"

namespace kv {

// Escape 3882 with its 64-byte input; answers 1.
ULONG RunManualDuplexDialogFromEscape(PDEVOBJ pdevobj, PerJobRecord& record, BYTE* input);
// Escape 3882 when the first-half rotation is not needed.
void WriteNupProcedureFromEscape(InjectionContext& ctx);
// Escape 3880, after the form and media lists.
void ApplyConstraintFormListFromEscape(PDEVOBJ pdevobj, PerJobRecord& record);
// Escape 3900 with an output that holds the whole stored-job record; the escape's answer.
ULONG FillStoredJobRecordFromEscape(PDEVOBJ pdevobj, PerJobRecord& record, ULONG inSize,
                                    const BYTE* in, BYTE* out);

}  // namespace kv
