// The watermark text reaches the page through the ordinary text path: while a capture is armed,
// the text hook redefines the core's show operators so that each shown run is stored under a
// numbered name (VXWMText000, VXfontID000, ...) for the watermark procedures, and restores them
// once the whole watermark text went by. The hook also draws text black when the device asks.
#pragma once

#include <string_view>

#include "frame/per_job_record.h"
#include "platform/gdi.h"
#include "platform/oem.h"

namespace kv {

// The redefinitions that store runs, and the core's ordinary definitions that end a capture.
std::string_view TextCaptureProcsetText();
std::string_view TextCaptureRestoreText();
void WriteTextCaptureProcset(PDEVOBJ pdevobj);
void WriteTextCaptureRestore(PDEVOBJ pdevobj);

// The text hook: black text, the capture steps around the core's own DrvTextOut.
BOOL CapturingTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                      RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* org, MIX mix);

// The private escapes of the watermark: 3883 stores the page's request (exactly 500 bytes, any
// other size changes nothing), 3884 arms the capture, 3885 ends it. Each answers 1.
inline constexpr ULONG kEscapePageWatermark = 3883;
inline constexpr ULONG kEscapeTextCaptureStart = 3884;
inline constexpr ULONG kEscapeTextCaptureEnd = 3885;
inline constexpr ULONG kPageWatermarkRequestBytes = 500;
ULONG StorePageWatermarkRequest(PerJobRecord& record, ULONG inSize, const void* in);
ULONG StartTextCapture(PerJobRecord& record);
ULONG EndTextCapture(PDEVOBJ pdevobj);

}  // namespace kv
