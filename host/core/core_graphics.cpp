/*
 * Turns printer-driver drawing calls on a surface into PostScript that the job receives through
 * CoreJob::WriteCore, and builds the device object and function table that route those calls here.
 * Each entry finds its job through the surface's dhpdev, which must be a CoreDevice set up by
 * InitCoreDevice; any other pointer makes the call return FALSE or 0. Fills become kvrf and text
 * becomes kvtx or kvtxi on Latin-1 strings. Images become hex colorimage data placed in device
 * pixels, which the procedure set's page matrix maps to the page. CoreEnableData builds the DRVFN
 * table once from kCoreFunctions, which also gives DdiFunctionName its names.
 */
#include "host/core/core_graphics.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "host/core/core_document.h"
#include "host/core/core_png.h"
#include "host/core/page_escapes.h"

namespace host {

namespace {

// Set by InitCoreDevice; CoreDeviceOf returns null for a device without this value.
constexpr std::uint32_t kCoreDeviceMagic = 0x4B56434F;  // "KVCO"
// Images larger than this are refused rather than written out hex by hex.
constexpr LONG kLargestImageSide = 8192;

// Null when the surface is not a core device or its device has no job.
CoreJob* JobOf(SURFOBJ* surface) {
  CoreDevice* device = CoreDeviceOf(surface);
  return device ? device->job : nullptr;
}

std::string Int(LONG v) {
  return std::to_string(v);
}

// Right and bottom are exclusive, so {0, 0, 1, 1} is one pixel; a null, empty or inverted
// rectangle is refused.
bool ValidRect(const RECTL* r) {
  return r && r->right > r->left && r->bottom > r->top;
}

// A solid brush colour (0x00BBGGRR) as "r g b kvrgb".
std::string BrushColour(const BRUSHOBJ* brush) {
  // A null brush gives black. Example: 0x000080FF gives "1 0.502 0 kvrgb".
  const ULONG c = brush ? brush->iSolidColor : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.3g %.3g %.3g kvrgb", (c & 0xFF) / 255.0,
                ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
  return text;
}

std::string FillRect(const RECTL& r, const BRUSHOBJ* brush) {
  // gsave and grestore keep the fill colour from lasting past the box.
  return "gsave " + BrushColour(brush) + " " + Int(r.left) + " " + Int(r.top) + " " +
         Int(r.right - r.left) + " " + Int(r.bottom - r.top) + " kvrf grestore\r\n";
}

// Declared ahead because DrawImage and DrawPngSource call each other.
bool DrawPngSource(CoreJob* job, SURFOBJ* src, const RECTL& dst, const RECTL* srcRect);

// A top-down or bottom-up 24-bit bitmap drawn into `dst`, or a PNG source the core decodes
// itself; other formats are not the core's.
bool DrawImage(CoreJob* job, SURFOBJ* src, const RECTL& dst, const RECTL* srcRect) {
  if (src && src->iBitmapFormat == BMF_PNG) return DrawPngSource(job, src, dst, srcRect);
  if (!src || src->iBitmapFormat != BMF_24BPP || !src->pvScan0) return false;
  const LONG width = src->sizlBitmap.cx, height = src->sizlBitmap.cy;
  if (width <= 0 || height <= 0 || width > kLargestImageSide || height > kLargestImageSide)
    return false;
  // Without a source rectangle the whole bitmap is drawn; a given one must lie inside it.
  RECTL s = srcRect ? *srcRect : RECTL{0, 0, width, height};
  if (s.left < 0 || s.top < 0 || s.right > width || s.bottom > height || !ValidRect(&s))
    return false;
  const LONG w = s.right - s.left, h = s.bottom - s.top;
  // The unit square is moved to the target's top left and scaled to its size; with y running down,
  // image row 0 lands at dst.top, so rows are sent from s.top down.
  std::string out = "gsave " + Int(dst.left) + " " + Int(dst.top) + " translate " +
                    Int(dst.right - dst.left) + " " + Int(dst.bottom - dst.top) + " scale\r\n" +
                    Int(w) + " " + Int(h) + " 8 [" + Int(w) + " 0 0 " + Int(h) +
                    " 0 0] currentfile /ASCIIHexDecode filter false 3 colorimage\r\n";
  if (!job->WriteCore(out, "image")) return false;
  static const char kHex[] = "0123456789ABCDEF";
  std::string row;
  for (LONG y = s.top; y < s.bottom; ++y) {
    // y * lDelta walks from the top scan line whether lDelta is positive or, for a bottom-up
    // bitmap, negative.
    const BYTE* line = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta + s.left * 3;
    row.clear();
    for (LONG x = 0; x < w; ++x) {
      // Device bitmaps keep blue, green, red; the image wants red first.
      for (int k : {2, 1, 0}) {
        // Each pixel becomes six hex digits, red first: bytes 10 20 FF give "FF2010";
        // ASCIIHexDecode skips the CR LF after each row.
        row += kHex[line[x * 3 + k] >> 4];
        row += kHex[line[x * 3 + k] & 15];
      }
    }
    row += "\r\n";
    if (!job->WriteCore(row, "image data")) return false;
  }
  // ">" ends the hex data; grestore undoes the translate and scale.
  return job->WriteCore(">\r\ngrestore\r\n", "image");
}

// A PNG passed through unchanged, decoded by the core and marked as such in the stream. A
// source rectangle in a declared size other than the picture's own means the whole picture.
bool DrawPngSource(CoreJob* job, SURFOBJ* src, const RECTL& dst, const RECTL* srcRect) {
  CorePicture picture;
  // pvBits and cjBits carry the PNG's bytes, and the marker comment is written only once they
  // decode.
  if (!src->pvBits ||
      !DecodeCorePng(static_cast<const BYTE*>(src->pvBits), src->cjBits, &picture) ||
      !job->WriteCore("% PNG source\r\n", "PNG source"))
    return false;
  const bool sameSize = src->sizlBitmap.cx == picture.surface.sizlBitmap.cx &&
                        src->sizlBitmap.cy == picture.surface.sizlBitmap.cy;
  // The decoded picture is drawn as a bitmap through DrawImage.
  return DrawImage(job, &picture.surface, dst, sameSize ? srcRect : nullptr);
}

BOOL CoreTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ*, RECTL*, RECTL* opaque,
                 BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* org, MIX) {
  CoreJob* job = JobOf(so);
  // Glyphs without a text pointer fail; no glyphs and no pointer draw an empty string.
  if (!job || !str || (!str->pwszOrg && str->cGlyphs)) return FALSE;
  // The opaque box is filled with the back brush first, so the text lands on top of it.
  if (ValidRect(opaque) && back && !job->WriteCore(FillRect(*opaque, back), "opaque box"))
    return FALSE;
  const std::u16string_view text(str->pwszOrg ? str->pwszOrg : u"", str->cGlyphs);
  // Without an origin the text starts at the background box's bottom left.
  const POINTL at = org ? *org : POINTL{str->rclBkGround.left, str->rclBkGround.bottom};
  // A simulated italic is the font slanted by its matrix, as the platform's core writes it.
  const bool italic = font && (font->flFontType & FO_SIM_ITALIC);
  // Without a fore brush the current colour is used (black after CorePageSetup); UTF-16 units
  // above 0xFF show as '?'.
  const std::string line = (fore ? "gsave " + BrushColour(fore) + " " : std::string()) +
                           PostScriptString(Latin1FromUtf16(text)) + " " + Int(at.x) + " " +
                           Int(at.y) + (italic ? " kvtxi" : " kvtx") + (fore ? " grestore" : "") +
                           "\r\n";
  return job->WriteCore(line, "text") ? TRUE : FALSE;
}

BOOL CoreStartPage(SURFOBJ* so) {
  CoreJob* job = JobOf(so);
  return job && job->StartPage() ? TRUE : FALSE;
}

// The core answers only the escape-support query.
ULONG CoreEscape(SURFOBJ*, ULONG escape, ULONG inSize, PVOID in, ULONG, PVOID) {
  // Every other escape number gets 0.
  return escape == 8 ? CoreEscapeSupport(inSize, in) : 0;
}

BOOL CoreStartDoc(SURFOBJ* so, LPWSTR documentName, DWORD jobId) {
  CoreJob* job = JobOf(so);
  return job && job->StartDoc(documentName, jobId) ? TRUE : FALSE;
}

BOOL CoreEndDoc(SURFOBJ* so, FLONG) {
  CoreJob* job = JobOf(so);
  return job && job->EndDoc() ? TRUE : FALSE;
}

BOOL CoreCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect,
                  POINTL* srcPoint) {
  CoreJob* job = JobOf(dst);
  if (!job || !ValidRect(dstRect)) return FALSE;
  // The source has the target's size and starts at srcPoint, or at the origin without one; e.g.
  // target {10, 20, 110, 70} and point (5, 5) give {5, 5, 105, 55}, which DrawImage then checks
  // against the bitmap.
  const LONG sx = srcPoint ? srcPoint->x : 0, sy = srcPoint ? srcPoint->y : 0;
  const RECTL s{sx, sy, sx + (dstRect->right - dstRect->left),
                sy + (dstRect->bottom - dstRect->top)};
  return DrawImage(job, src, *dstRect, &s) ? TRUE : FALSE;
}

// With a source it copies the image; without one it fills the target with the brush.
BOOL CoreBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlate,
                RECTL* dstRect, POINTL* srcPoint, POINTL*, BRUSHOBJ* brush, POINTL*, ROP4) {
  CoreJob* job = JobOf(dst);
  if (!job || !ValidRect(dstRect)) return FALSE;
  if (src) return CoreCopyBits(dst, src, clip, xlate, dstRect, srcPoint);
  // With no source the target is filled with the brush's colour, so a null brush fills it black.
  return job->WriteCore(FillRect(*dstRect, brush), "fill") ? TRUE : FALSE;
}

BOOL CoreStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                    POINTL*, RECTL* dstRect, RECTL* srcRect, POINTL*, ULONG) {
  CoreJob* job = JobOf(dst);
  if (!job || !ValidRect(dstRect)) return FALSE;
  // A null source rectangle means the whole bitmap, stretched over the target.
  return DrawImage(job, src, *dstRect, srcRect) ? TRUE : FALSE;
}

BOOL CoreStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       COLORADJUSTMENT* ca, POINTL* htOrg, RECTL* dstRect, RECTL* srcRect,
                       POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD) {
  // The same split as CoreBitBlt: no source is a plain fill.
  if (!src) {
    CoreJob* job = JobOf(dst);
    if (!job || !ValidRect(dstRect)) return FALSE;
    return job->WriteCore(FillRect(*dstRect, brush), "fill") ? TRUE : FALSE;
  }
  return CoreStretchBlt(dst, src, mask, clip, xlate, ca, htOrg, dstRect, srcRect, maskPoint, mode);
}

// The core takes no image formats beyond its own bitmaps.
BOOL CoreQueryDeviceSupport(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  return FALSE;
}

DWORD CoreWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size) {
  CoreDevice* device = CoreDeviceOf(pdevobj);
  // Returns 0 bytes written without a core device and job, or for a null buffer with a non-zero
  // size; a null buffer of size 0 is passed on.
  if (!device || !device->job || (!buffer && size)) return 0;
  return device->job->WriteSpoolBuf(static_cast<const BYTE*>(buffer), size);
}

template <typename Fn>
void (*Entry(Fn fn))() {
  return reinterpret_cast<void (*)()>(fn);
}

}  // namespace

void InitCoreDevice(CoreDevice* device, CoreJob* job) {
  *device = CoreDevice{};
  device->devobj.dwSize = sizeof(DEVOBJ);
  device->procs.DrvWriteSpoolBuf = CoreWriteSpoolBuf;
  device->devobj.pDrvProcs = &device->procs;
  device->magic = kCoreDeviceMagic;
  device->job = job;
}

CoreDevice* CoreDeviceOf(PDEVOBJ pdevobj) {
  // The device object is the first member, so the pointers are the same.
  auto* device = reinterpret_cast<CoreDevice*>(pdevobj);
  // A pointer whose magic field differs, or a null one, gives null.
  return device && device->magic == kCoreDeviceMagic ? device : nullptr;
}

CoreDevice* CoreDeviceOf(SURFOBJ* surface) {
  // The surface reaches its device through dhpdev; a null surface gives null.
  return surface ? CoreDeviceOf(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
}

namespace {

// The ten functions, by index and name: the core's table and the names it reports.
struct CoreFunction {
  ULONG index;
  const char* name;
  void (*pfn)();
};
const CoreFunction kCoreFunctions[] = {
    {INDEX_DrvBitBlt, "DrvBitBlt", Entry(&CoreBitBlt)},
    {INDEX_DrvCopyBits, "DrvCopyBits", Entry(&CoreCopyBits)},
    {INDEX_DrvStretchBlt, "DrvStretchBlt", Entry(&CoreStretchBlt)},
    {INDEX_DrvTextOut, "DrvTextOut", Entry(&CoreTextOut)},
    {INDEX_DrvEscape, "DrvEscape", Entry(&CoreEscape)},
    {INDEX_DrvStartPage, "DrvStartPage", Entry(&CoreStartPage)},
    {INDEX_DrvEndDoc, "DrvEndDoc", Entry(&CoreEndDoc)},
    {INDEX_DrvStartDoc, "DrvStartDoc", Entry(&CoreStartDoc)},
    {INDEX_DrvStretchBltROP, "DrvStretchBltROP", Entry(&CoreStretchBltROP)},
    {INDEX_DrvQueryDeviceSupport, "DrvQueryDeviceSupport", Entry(&CoreQueryDeviceSupport)},
};
// The count given to the table and to DRVENABLEDATA follows the array's length.
constexpr ULONG kCoreFunctionCount = std::size(kCoreFunctions);

}  // namespace

DRVENABLEDATA* CoreEnableData() {
  // Filled once, on the first call, by the lambda below; both statics live for the whole program,
  // so the returned pointer stays valid.
  static DRVFN functions[kCoreFunctionCount] = {};
  static DRVENABLEDATA data = [] {
    for (ULONG i = 0; i < kCoreFunctionCount; ++i)
      functions[i] = {kCoreFunctions[i].index, kCoreFunctions[i].pfn};
    return DRVENABLEDATA{0x00010000, kCoreFunctionCount, functions};
  }();
  return &data;
}

// An index not in the table is named as "index" followed by its number.
std::string DdiFunctionName(ULONG index) {
  for (const auto& f : kCoreFunctions)
    if (f.index == index) return f.name;
  return "index " + std::to_string(index);
}

}  // namespace host
