#include "frame/per_job_enable.h"

#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/last_error.h"

namespace kv {

PerJobRecord* EnablePerJobRecord(const EnableArgs& args) {
  if (!args.pdevobj) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  void* memory = Allocate(sizeof(PerJobRecord), AllocKind::Record);
  if (!memory) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  std::memset(memory, 0, sizeof(PerJobRecord));
  args.pdevobj->pdevOEM = memory;
  // The private settings cannot be read into a record yet, so no job can be enabled: the
  // record goes again, as on every failure of this call.
  DisablePerJobRecord(args.pdevobj);
  SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}

void ResetPerJobRecord(PDEVOBJ oldDevobj, PDEVOBJ newDevobj) {
  // Both records must exist; otherwise there is nothing to carry.
  if (!RecordOf(oldDevobj) || !RecordOf(newDevobj)) return;
}

void DisablePerJobRecord(PDEVOBJ pdevobj) {
  if (!pdevobj || !pdevobj->pdevOEM) return;
  void* memory = pdevobj->pdevOEM;
  Release(&memory, AllocKind::Record);
  pdevobj->pdevOEM = nullptr;
}

}  // namespace kv
