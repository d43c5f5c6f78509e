#include "jobstream/injection_dispatcher.h"

#include "frame/per_job_record.h"

namespace kv {

int DispatchInjection(PDEVOBJ pdevobj, DWORD, IPrintOemDriverPS*) {
  // Without a device, its public DEVMODE and a per-job record nothing can be written. Records
  // cannot be built yet, so every injection point is reported as not handled.
  if (!pdevobj || !pdevobj->pPublicDM || !RecordOf(pdevobj)) return 0;
  return 0;
}

}  // namespace kv
