// The escapes' calls into the manual-duplex and N-up work and the stored-job record.
#include "frame/escape_facilities.h"

#include "jobstream/document_setup.h"
#include "jobstream/duplex_lists.h"
#include "jobstream/manual_duplex_dialog.h"
#include "jobstream/stored_job_record.h"

namespace kv {

// Passes the record's settings view and the job's printer handle along, and narrows the step's
// result to the escape's ULONG answer.
ULONG RunManualDuplexDialogFromEscape(PDEVOBJ pdevobj, PerJobRecord& record, BYTE* input) {
  return static_cast<ULONG>(
      RunManualDuplexDialogStep(record, SettingsOf(&record), pdevobj->hPrinter, input));
}
// Unpacks the injection context into the device, record and settings that the procedure writer
// takes.
void WriteNupProcedureFromEscape(InjectionContext& ctx) {
  WriteNupProcedureDefinition(ctx.pdevobj, ctx.record, ctx.settings);
}
void ApplyConstraintFormListFromEscape(PDEVOBJ pdevobj, PerJobRecord& record) {
  ApplyConstraintFormList(pdevobj, record);
}
// The output size passed on is always the full stored-job record length, so the caller's output
// buffer must be at least that large.
ULONG FillStoredJobRecordFromEscape(PDEVOBJ pdevobj, PerJobRecord& record, ULONG inSize,
                                    const BYTE* in, BYTE* out) {
  return FillStoredJobRecord(pdevobj, record, in, inSize, out,
                             static_cast<ULONG>(stored_job::kRecordBytes));
}

}  // namespace kv
