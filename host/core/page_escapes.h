// Escapes an application sends at the start of a page, as the job description lists them.
#pragma once

#include <string>
#include <vector>

#include "host/core/job_runner.h"
#include "host/describe/job_description.h"
#include "platform/gdi.h"

namespace host {

// Sends each escape through `escape` (the hook table's DrvEscape) and tells the listener what
// it answered and what it wrote into its output. With `watermarkDrawn` the escapes that go
// while the watermark text is drawn are left for WatermarkTextParts.
void SendPageEscapes(PFN_DrvEscape escape, SURFOBJ* surface, const JobPage& page,
                     FragmentListener* listener, bool watermarkDrawn = false);
void SendPageEscape(PFN_DrvEscape escape, SURFOBJ* surface, const JobEscape& e,
                    FragmentListener* listener);

inline constexpr ULONG kEscapeWatermarkTextEnd = 3885;

// The watermark text as an application draws it on a page: pieces, each followed by the page's
// escapes that go after that many characters. An application that ends the capture
// (escape 3885) draws no more of the text; `ended` tells so.
struct WatermarkTextPart {
  std::u16string text;
  std::vector<const JobEscape*> escapesAfter;
};
std::vector<WatermarkTextPart> WatermarkTextParts(const std::u16string& text, const JobPage& page,
                                                  bool* ended);

// The core's own answer to QUERYESCSUPPORT: 1 for the escapes a PostScript core supports.
ULONG CoreEscapeSupport(ULONG inSize, const void* in);

}  // namespace host
