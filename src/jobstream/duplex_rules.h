// Pages per sheet, and whether the first half of a manually duplexed job is turned by 180
// degrees. Callable from the dispatcher, the private escapes and the watermark code.
#pragma once

#include <cstdint>

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

uint32_t PagesPerSheet(const devmode::Record& settings);
// 1 for a booklet printed simplex without manual duplex; PagesPerSheet otherwise.
uint32_t EffectivePagesPerSheet(const devmode::Record& settings, const PerJobRecord& record,
                                const DEVMODEW& publicDM);

// The rotation table: orientation (1 portrait, 2 landscape), flipPagesUp, pages per sheet.
bool RotationFor(uint32_t orientation, uint32_t flipPagesUp, uint32_t pagesPerSheet,
                 uint32_t booklet);

bool NeedsFirstHalfRotate(PDEVOBJ pdevobj, const PerJobRecord& record,
                          const devmode::Record& settings);
// The rotation the manual-duplex dialog shows: the table with the plain pages per sheet.
bool DialogRotation(const PerJobRecord& record, const devmode::Record& settings);

}  // namespace kv
