// Building and releasing the per-job record at EnablePDEV / ResetPDEV / DisablePDEV.
#pragma once

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

struct EnableArgs {
  PDEVOBJ pdevobj;
  IPrintOemDriverPS* driverHelp;
  GDIINFO* gdiInfo;
  ULONG gdiInfoSize;
  DEVINFO* devInfo;
  ULONG devInfoSize;
  DRVENABLEDATA* coreTable;
};

// The new record, stored in pdevOEM; null with the last error set on failure.
PerJobRecord* EnablePerJobRecord(const EnableArgs& args);
// Carries the running state of the old record into the new one.
void ResetPerJobRecord(PDEVOBJ oldDevobj, PDEVOBJ newDevobj);
// Releases the record and clears pdevOEM.
void DisablePerJobRecord(PDEVOBJ pdevobj);

}  // namespace kv
