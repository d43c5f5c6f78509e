// The usage record of a document, handed to the outside usage-data component at its end.
#pragma once

#include <string>

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

void ReportDocumentUsage(PDEVOBJ pdevobj, const PerJobRecord& record);

// The device's serial number through the module the record's deviceSerialNumber names
// ("MODULE_Function"); empty when there is none or it does not answer.
std::u16string SerialNumberFromModule(HANDLE printer, std::u16string_view moduleAndFunction);

// Sheets (or pages for a booklet) times copies.
LONG UsagePageCount(const PerJobRecord& record);

}  // namespace kv
