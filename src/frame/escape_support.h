// The answer to QUERYESCSUPPORT for the escapes whose support the plug-in decides, and the
// test whether the job's settings need EMF spooling.
#pragma once

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

enum class EscapeSupport { Supported, NotSupported, AskCore };

// The escape number is read as 16 bits from a 2- or 3-byte input, as 32 bits from a longer
// one. No input: supported. A 1-byte input is too small: not supported.
EscapeSupport DecideEscapeSupport(PDEVOBJ pdevobj, const PerJobRecord& record, ULONG inSize,
                                  const BYTE* in);

// Whether the settings need the job spooled as EMF (N-up, booklet, watermarks, ...).
bool EmfNeeded(const PerJobRecord& record);

}  // namespace kv
