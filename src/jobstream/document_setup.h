// Document setup and N-up fragments in the form the private escapes and the watermark code
// call them: with the device object, the per-job record and the settings.
#pragma once

#include <string>
#include <string_view>

#include "decoration/port_kind.h"
#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

// The N-up definition that turns each sheet by 180 degrees, with the separator-page variant
// when separator pages are on; route C. Nothing for one page per sheet or a booklet.
void WriteRotatedNupDefinition(PDEVOBJ pdevobj, const PerJobRecord& record,
                               const devmode::Record& settings, PortKind portKind);
// The plain N-up procedure once the first half of a manual duplex job is done; route C.
void WriteNupProcedureDefinition(PDEVOBJ pdevobj, const PerJobRecord& record,
                                 const devmode::Record& settings);
// The port kind the record fixed for the job, else the queue's.
PortKind JobPortKind(PDEVOBJ pdevobj, const PerJobRecord& record);

// Text for a DSC comment value: control bytes (below 0x20, and 0x7F) become '?', and the UTF-8
// form is cut on a character boundary to at most `maxBytes`.
std::string DscCommentText(std::u16string_view text, std::size_t maxBytes);

}  // namespace kv
