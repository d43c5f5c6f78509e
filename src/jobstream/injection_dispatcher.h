// The injection dispatcher: decides which fragments go into the stream at each PostScript
// injection point. Yields 1 when the point was handled, 0 otherwise.
#pragma once

#include "platform/oem.h"

namespace kv {

int DispatchInjection(PDEVOBJ pdevobj, DWORD index, IPrintOemDriverPS* driverHelp);

}  // namespace kv
