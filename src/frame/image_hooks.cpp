// The four blit hooks and the device support query: PNG sources are decoded into 24-bit
// bitmaps before the core sees them; everything else reaches the core unchanged.
#include <cstdint>

#include "diagnostics/allocator.h"
#include "frame/hooks.h"
#include "frame/per_job_record.h"
#include "frame/png_source.h"
#include "platform/oem.h"

namespace kv {

namespace {

// Bit 0 of the query type asks about a PNG; without it the engine asks about a JPEG.
constexpr ULONG kQueryPng = 1;

PDEVOBJ DeviceOf(SURFOBJ* target) {
  if (!target || !target->dhpdev) return nullptr;
  if (reinterpret_cast<uintptr_t>(target->dhpdev) == ~uintptr_t{0}) return nullptr;
  return static_cast<PDEVOBJ>(target->dhpdev);
}

// Runs `call(core, source)` with the PNG source replaced by its decoded bitmap when it can be
// decoded; the decoded image is released whatever the core answers.
template <typename Fn, typename Call>
BOOL Blit(SURFOBJ* target, SURFOBJ* source, size_t position, Call call) {
  PDEVOBJ device = DeviceOf(target);
  PerJobRecord* record = RecordOf(device);
  if (!record) return FALSE;
  auto core = reinterpret_cast<Fn>(record->coreHooks[position]);
  if (!core) return FALSE;
  if (!device->pOEMDM || !source || source->iBitmapFormat != BMF_PNG) return call(core, source);
  DecodedImage* image = NewObject<DecodedImage>();
  SURFOBJ* use = source;
  if (image && DecodePng(source, image) && image->surface) use = image->surface;
  const BOOL result = call(core, use);
  if (image) {
    ReleaseDecodedImage(image);
    DeleteObject(image);
  }
  return result;
}

}  // namespace

BOOL HookCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect,
                  POINTL* srcPoint) {
  return Blit<PFN_DrvCopyBits>(dst, src, kHookCopyBits, [&](auto core, SURFOBJ* s) {
    return core(dst, s, clip, xlate, dstRect, srcPoint);
  });
}

BOOL HookBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                RECTL* dstRect, POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrg, ROP4 rop) {
  return Blit<PFN_DrvBitBlt>(dst, src, kHookBitBlt, [&](auto core, SURFOBJ* s) {
    return core(dst, s, mask, clip, xlate, dstRect, srcPoint, maskPoint, brush, brushOrg, rop);
  });
}

BOOL HookStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                    COLORADJUSTMENT* ca, POINTL* htOrg, RECTL* dstRect, RECTL* srcRect,
                    POINTL* maskPoint, ULONG mode) {
  return Blit<PFN_DrvStretchBlt>(dst, src, kHookStretchBlt, [&](auto core, SURFOBJ* s) {
    return core(dst, s, mask, clip, xlate, ca, htOrg, dstRect, srcRect, maskPoint, mode);
  });
}

BOOL HookStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       COLORADJUSTMENT* ca, POINTL* htOrg, RECTL* dstRect, RECTL* srcRect,
                       POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop) {
  return Blit<PFN_DrvStretchBltROP>(dst, src, kHookStretchBltROP, [&](auto core, SURFOBJ* s) {
    return core(dst, s, mask, clip, xlate, ca, htOrg, dstRect, srcRect, maskPoint, mode, brush,
                rop);
  });
}

// The core's own query is never called: JPEG checks answer 0, PNG checks examine the input.
BOOL HookQueryDeviceSupport(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, ULONG type, ULONG inSize, PVOID in,
                            ULONG, PVOID) {
  if (!(type & kQueryPng)) return FALSE;
  return PngAcceptable(static_cast<const BYTE*>(in), inSize) ? TRUE : FALSE;
}

}  // namespace kv
