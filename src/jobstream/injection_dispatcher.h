// The injection dispatcher: decides which fragments go into the stream at each PostScript
// injection point, in which order, and keeps the record's page counters. Yields 1 when the
// point was handled, 0 otherwise.
#pragma once

#include <cstdint>

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

int DispatchInjection(PDEVOBJ pdevobj, DWORD index, IPrintOemDriverPS* driverHelp);

// Pages per sheet for the settings' pagesPerSheetIndex.
uint32_t PagesPerSheetFor(uint32_t pagesPerSheetIndex);

// Whether this page's watermark is to be drawn; false with ERROR_INVALID_DATA without a job.
bool WatermarkDue(PDEVOBJ pdevobj);

}  // namespace kv
