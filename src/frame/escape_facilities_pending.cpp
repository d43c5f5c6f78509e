// The escapes' calls into the manual-duplex and N-up work; the stored-job record is pending
// and changes nothing until its own work lands.
#include "frame/escape_facilities_pending.h"

#include "jobstream/document_setup.h"
#include "jobstream/duplex_lists.h"
#include "jobstream/manual_duplex_dialog.h"

namespace kv {

ULONG RunManualDuplexDialogFromEscape(PDEVOBJ pdevobj, PerJobRecord& record, BYTE* input) {
  return static_cast<ULONG>(
      RunManualDuplexDialogStep(record, SettingsOf(&record), pdevobj->hPrinter, input));
}
void WriteNupProcedureFromEscape(InjectionContext& ctx) {
  WriteNupProcedureDefinition(ctx.pdevobj, ctx.record, ctx.settings);
}
void ApplyConstraintFormListFromEscape(PDEVOBJ pdevobj, PerJobRecord& record) {
  ApplyConstraintFormList(pdevobj, record);
}
ULONG FillStoredJobRecordFromEscape(PDEVOBJ, PerJobRecord&, ULONG, const BYTE*, BYTE*) {
  return 1;
}

}  // namespace kv
