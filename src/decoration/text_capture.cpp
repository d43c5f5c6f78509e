/*
 * Carries the PostScript and the per-job steps of the watermark text capture. StartTextCapture
 * arms it. While it is armed and a watermark is due, CapturingTextOut writes the storing procset
 * before the first captured run and counts glyphs across calls on the job record. It passes each
 * run to the core's DrvTextOut and writes the restore text once the count reaches the watermark
 * text's length. EndTextCapture clears the capture state and the watermark setting, restoring the
 * operators if a capture stopped partway. StorePageWatermarkRequest fills the record's page
 * request from the escape's fixed-layout bytes.
 */
#include "decoration/text_capture.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "jobstream/bounded_text.h"
#include "jobstream/injection_dispatcher.h"
#include "jobstream/render_common.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"

namespace kv {

namespace {

constexpr std::size_t kCaptureTextBytes = 1500;
constexpr ULONG kWhite = 0xFFFFFF;

// Each show operator of the core stores its string as the next run and the current root
// font's name beside it; mFS keeps the shear of an oblique font for the watermark.
constexpr std::string_view kCaptureProcset[] = {
    "\r\n",
    "/vxcount 0 def",
    "\r\n",
    "/vxsbused false def \r\n",
    "/VXbuffwm (VXWMText000) def\r\n",
    "/VXFontbuff (VXfontID000) def\r\n",
    "/vxupdatefontid { VXFontbuff 8 vxcount 3 string cvs putinterval VXFontbuff cvn cvlit } "
    "def\r\n",
    "/vxupdate { VXbuffwm 8 vxcount 3 string cvs putinterval VXbuffwm cvn cvlit } def \r\n",
    "/vxupdatecount {/vxcount vxcount 1 add def } def \r\n",
    "/vxgetfontid { rootfont /FontName known {vxupdatefontid rootfont /FontName get def}"
    "{vxupdatefontid (courier) def} ifelse } def\r\n",
    "/S {  vxupdate exch def vxgetfontid vxupdatecount } def\r\n",
    "/xS { pop  vxupdate exch def vxgetfontid vxupdatecount } def\r\n",
    "/yS { pop  vxupdate exch def vxgetfontid vxupdatecount } def\r\n",
    "/zS { pop  vxupdate exch def vxgetfontid vxupdatecount } def\r\n",
    "/sB {  vxupdate exch def vxgetfontid vxupdatecount /vxsbused true def } def\r\n",
    "/xsB { pop  vxupdate exch def vxgetfontid vxupdatecount /vxsbused true def } def \r\n",
    "/ysB { pop  vxupdate exch def vxgetfontid vxupdatecount /vxsbused true def } def\r\n",
    "/mFS { dup 2 get /vxshear exch def makefont Pscript_Windows_Font 3 1 $ put} def \r\n",
};

// Puts S, xS, yS and zS back on the show operators and sB, xsB and ysB back on four shows offset
// by sBdx, and drops the shear store from mFS.
constexpr std::string_view kCaptureRestore[] = {
    "\r\n",
    "/S { show } def /xS { xshow } def /yS { yshow } def /zS { xyshow } def\r\n",
    "/sB {1 copy 2 copy : sBdx 0 -M S ; : 0 sBdx -M S ; : sBdx sBdx -M S ; S} def\r\n",
    "/xsB { 2 copy 2 copy 2 copy : sBdx 0 -M xS ; : 0 sBdx -M xS ; : sBdx sBdx -M xS ; xS} "
    "def\r\n",
    " /ysB {2 copy 2 copy 2 copy : sBdx 0 -M yS ; : 0 sBdx -M yS ; : sBdx sBdx -M yS ; yS} "
    "def\r\n",
    "/mFS { makefont Pscript_Windows_Font 3 1 $ put} def \r\n",
};

template <std::size_t N>
std::string Composed(const std::string_view (&pieces)[N]) {
  TextBuffer<kCaptureTextBytes> text;
  for (std::string_view piece : pieces) text.Append(piece);
  return std::string(text.View());
}

// Where each field of the page's request lies in the escape's data.
struct RequestField {
  std::size_t inputOffset;
  std::size_t width;
  std::size_t recordOffset;
};
// Table order is not input order. Only these bytes and the last-page flag are read, the rest of
// the 500 is ignored, and every field ends by byte 80.
constexpr RequestField kRequestFields[] = {
    {52, 4, offsetof(PageWatermark, pageNumber)},
    {56, 4, offsetof(PageWatermark, reserved) + 0},
    {60, 4, offsetof(PageWatermark, reserved) + 4},
    {64, 4, offsetof(PageWatermark, reserved) + 8},
    {68, 4, offsetof(PageWatermark, reserved) + 12},
    {0, 4, offsetof(PageWatermark, areaWidth)},
    {4, 4, offsetof(PageWatermark, areaHeight)},
    {8, 4, offsetof(PageWatermark, pageWidth)},
    {12, 4, offsetof(PageWatermark, pageHeight)},
    {72, 2, offsetof(PageWatermark, orientation)},
    {16, 2, offsetof(PageWatermark, secondOrientation)},
    {20, 4, offsetof(PageWatermark, pageCount)},
    {24, 4, offsetof(PageWatermark, position2Page)},
    {28, 4, offsetof(PageWatermark, position1Page)},
    {32, 4, offsetof(PageWatermark, lastPage)},
    {76, 4, offsetof(PageWatermark, cellFlags)},
};
// The last-page flag goes to the record itself, outside PageWatermark.
constexpr std::size_t kIsLastPageOffset = 44;

// A little-endian value of `width` bytes, as the same-width native value.
void CopyLittleEndian(const BYTE* from, std::size_t width, BYTE* to) {
  uint32_t value = 0;
  // The value is built byte by byte, so host byte order and input alignment don't matter: 0x34
  // 0x12 with width 2 gives 0x1234.
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(from[i]) << (8 * i);
  if (width == 2) {
    const uint16_t narrow = static_cast<uint16_t>(value);
    std::memcpy(to, &narrow, sizeof narrow);
  } else {
    std::memcpy(to, &value, sizeof value);
  }
}

void EndCapture(PerJobRecord& r) {
  r.textCaptureActive = r.capturedGlyphs = r.glyphIndexCapture = 0;
}

}  // namespace

std::string_view TextCaptureProcsetText() {
  // The text is composed once, on the first call; each later call returns a view of the same
  // string.
  static const std::string text = Composed(kCaptureProcset);
  return text;
}

std::string_view TextCaptureRestoreText() {
  static const std::string text = Composed(kCaptureRestore);
  return text;
}

void WriteTextCaptureProcset(PDEVOBJ pdevobj) {
  const std::string_view text = TextCaptureProcsetText();
  WriteJobData(pdevobj, text.data(), static_cast<DWORD>(text.size()));
}

void WriteTextCaptureRestore(PDEVOBJ pdevobj) {
  const std::string_view text = TextCaptureRestoreText();
  WriteJobData(pdevobj, text.data(), static_cast<DWORD>(text.size()));
}

BOOL CapturingTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                      RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* org, MIX mix) {
  PDEVOBJ dev = so ? static_cast<PDEVOBJ>(so->dhpdev) : nullptr;
  PerJobRecord* r = RecordOf(dev);
  // A missing surface, device or record fails with ERROR_INVALID_DATA; a missing core hook fails
  // without setting an error.
  if (!dev || !r) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  auto core = reinterpret_cast<PFN_DrvTextOut>(r->coreHooks[kHookTextOut]);
  if (!core) return FALSE;

  // Text as black; white stays white, and text over an opaque box keeps its colour.
  BRUSHOBJ black{};
  // The copy leaves the caller's brush untouched, and it is passed to the core only when
  // textAsBlack is non-zero and a brush was given.
  if (fore) black = *fore;
  if (r->textAsBlack == 1 && !extra && !opaque && fore && black.iSolidColor != kWhite)
    black.iSolidColor = 0;

  const bool due = WatermarkDue(dev);
  const std::size_t textLength = due ? SettingsOf(r).Text<"watermarkText">().size() : 0;
  // An empty watermark text is never captured: its count of 0 would take ordinary text.
  const bool capturing = r->textCaptureActive == 1 && due && textLength > 0;
  uint32_t expected = due ? static_cast<uint32_t>(textLength) : 0;
  const ULONG glyphs = str ? str->cGlyphs : 0;
  // Once set, glyph-index mode lasts until EndCapture, so every later run of the capture also
  // allows the extra glyph. Text of 5 characters drawn as runs of 3 and 3 therefore ends after the
  // second run, at 6.
  if (str && (str->flAccel & SO_GLYPHINDEX_TEXTOUT) && capturing) r->glyphIndexCapture = 1;
  // Glyph indices may carry one glyph more than the text has characters.
  if (r->glyphIndexCapture == 1 && glyphs != expected) expected += 1;
  if (capturing) {
    // The procset goes out only before the first captured glyph, so the operators are redefined
    // once per capture.
    if (r->capturedGlyphs == 0) WriteTextCaptureProcset(dev);
    // The count saturates instead of wrapping.
    const uint32_t room = std::numeric_limits<uint32_t>::max() - r->capturedGlyphs;
    r->capturedGlyphs += glyphs < room ? glyphs : room;
  }

  const BOOL result = core(so, str, font, clip, extra, opaque,
                           r->textAsBlack != 0 && fore ? &black : fore, back, org, mix);

  // The check comes after the core call, so the run that completes the text is still stored under
  // the capturing definitions before they are restored.
  if (capturing && r->capturedGlyphs >= expected) {
    EndCapture(*r);
    WriteTextCaptureRestore(dev);
  }
  return result;
}

ULONG StorePageWatermarkRequest(PerJobRecord& record, ULONG inSize, const void* in) {
  // A wrong size or missing data leaves the record as it was and still answers 1.
  if (inSize != kPageWatermarkRequestBytes || !in) return 1;
  const BYTE* bytes = static_cast<const BYTE*>(in);
  auto* block = reinterpret_cast<BYTE*>(&record.pageWatermark);
  for (const RequestField& field : kRequestFields)
    CopyLittleEndian(bytes + field.inputOffset, field.width, block + field.recordOffset);
  CopyLittleEndian(bytes + kIsLastPageOffset, 4, reinterpret_cast<BYTE*>(&record.isLastPage));
  return 1;
}

ULONG StartTextCapture(PerJobRecord& record) {
  // Without a private devmode, or with an empty watermark text, the capture stays unarmed.
  if (record.privateDM && !SettingsOf(&record).Text<"watermarkText">().empty())
    record.textCaptureActive = 1;
  return 1;
}

ULONG EndTextCapture(PDEVOBJ pdevobj) {
  PerJobRecord* r = RecordOf(pdevobj);
  if (!r || !r->privateDM) return 1;
  // A capture cut short still gives the show operators back, or the page's later text would
  // be stored instead of shown.
  const bool partial = r->textCaptureActive == 1 && r->capturedGlyphs > 0;
  EndCapture(*r);
  // The watermark is switched off in the settings even when nothing was captured.
  SettingsOf(r).Set<"watermarkEnabled">(0);
  if (partial) WriteTextCaptureRestore(pdevobj);
  return 1;
}

}  // namespace kv
