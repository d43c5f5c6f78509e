// Pending: each changes nothing until its own work lands.
#include "frame/escape_facilities_pending.h"

namespace kv {

ULONG RunManualDuplexDialogFromEscape(PDEVOBJ, PerJobRecord&, BYTE*) {
  return 1;
}
void WriteNupProcedureFromEscape(InjectionContext&) {}
void ApplyConstraintFormListFromEscape(PDEVOBJ, PerJobRecord&) {}
ULONG FillStoredJobRecordFromEscape(PDEVOBJ, PerJobRecord&, ULONG, const BYTE*, BYTE*) {
  return 1;
}

}  // namespace kv
