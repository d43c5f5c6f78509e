// Escapes an application sends at the start of a page, as the job description lists them.
#pragma once

#include "host/job_description.h"
#include "host/job_runner.h"
#include "platform/gdi.h"

namespace host {

// Sends each escape through `escape` (the hook table's DrvEscape) and tells the listener what
// it answered and what it wrote into its output.
void SendPageEscapes(PFN_DrvEscape escape, SURFOBJ* surface, const JobPage& page,
                     FragmentListener* listener);

// The core's own answer to QUERYESCSUPPORT: 1 for the escapes a PostScript core supports.
ULONG CoreEscapeSupport(ULONG inSize, const void* in);

}  // namespace host
