// Names a stored job carries into PJL and into the stored-job record: made safe for the job's
// PJL encoding, and cut to what the device keeps.
#pragma once

#include <cstddef>
#include <string>

#include "frame/per_job_record.h"

namespace kv {

// Replaces what the record's PJL encoding does not allow (quotation marks and control
// characters always) with "~"; a name that was nothing but such characters becomes empty.
void SanitizeStoredName(const PerJobRecord& record, std::u16string* name);

// The UTF-8 form of text, cut to at most maxBytes on a character boundary.
std::string Utf8Within(std::u16string_view text, std::size_t maxBytes);

}  // namespace kv
