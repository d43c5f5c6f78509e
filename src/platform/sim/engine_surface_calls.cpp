// Engine bitmaps over caller memory and the nearest-neighbour stretch copy.
#include <cstdint>
#include <cstring>

#include "platform/engine_surfaces.h"
#include "platform/last_error.h"
#include "platform/sim/engine_state.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

namespace sim {

// There is one engine per process. Callers hold machine().lock() around every access.
EngineState& Engine() {
  static EngineState state;
  return state;
}

}  // namespace sim

namespace {

// Far beyond a page at the highest resolution; keeps sizes well inside 32 bits.
constexpr LONG kLargestSide = 1 << 16;

// A countdown of 2 passes the first call, leaving 1, and fails the second, leaving 0. After that
// every call passes, and a zero or negative countdown never fails.
bool CountdownFails(int* countdown) {
  if (*countdown <= 0) return false;
  return --*countdown == 0;
}

sim::EngineBitmap* Find(HSURF handle) {
  auto& bitmaps = sim::Engine().bitmaps;
  auto it = bitmaps.find(handle);
  return it == bitmaps.end() ? nullptr : it->second.get();
}

sim::EngineBitmap* OfSurface(SURFOBJ* surface) {
  return surface ? Find(surface->hsurf) : nullptr;
}

// The rectangle must be non-empty and lie wholly inside the bitmap, with right and bottom
// exclusive.
bool Inside(const RECTL& r, const SIZEL& size) {
  return r.left >= 0 && r.top >= 0 && r.right <= size.cx && r.bottom <= size.cy &&
         r.right > r.left && r.bottom > r.top;
}

}  // namespace

// Only 24 bits per pixel over caller-owned bits is accepted. The engine keeps the pointer but
// never allocates or frees the pixels.
HBITMAP EngCreateBitmap(SIZEL size, LONG stride, ULONG format, FLONG flags, PVOID bits) {
  auto guard = sim::machine().lock();
  auto& engine = sim::Engine();
  // Row bytes are rounded up to whole bytes: cx 3 gives 72 bits, which is 9 bytes, and stride must
  // be at least that.
  const int64_t rowBytes = (int64_t{size.cx} * 24 + 7) / 8;
  if (format != BMF_24BPP || !bits || size.cx <= 0 || size.cy <= 0 || size.cx > kLargestSide ||
      size.cy > kLargestSide || stride < rowBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (CountdownFails(&engine.failCreate)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bitmap = std::make_unique<sim::EngineBitmap>();
  SURFOBJ& so = bitmap->surface;
  // Handles count up from 0x5001 and are not reused after deletion, because created only grows
  // until Reset.
  const HSURF handle = reinterpret_cast<HSURF>(static_cast<uintptr_t>(0x5000 + ++engine.created));
  so.hsurf = handle;
  so.sizlBitmap = size;
  so.cjBits = static_cast<ULONG>(int64_t{stride} * size.cy);
  so.pvBits = bits;
  so.iBitmapFormat = format;
  so.iType = 0;  // STYPE_BITMAP
  // Top-down bitmaps start scan 0 at bits. Bottom-up bitmaps start at the last row and step back:
  // stride 12 and cy 4 give pvScan0 = bits + 36 and lDelta -12.
  if (flags & BMF_TOPDOWN) {
    so.pvScan0 = bits;
    so.lDelta = stride;
    so.fjBitmap = static_cast<USHORT>(BMF_TOPDOWN);
  } else {
    so.pvScan0 = static_cast<BYTE*>(bits) + int64_t{stride} * (size.cy - 1);
    so.lDelta = -stride;
  }
  engine.bitmaps[handle] = std::move(bitmap);
  return handle;
}

// The flags are ignored. On success the device is stored both in the bookkeeping and in the
// SURFOBJ.
BOOL EngAssociateSurface(HSURF surface, HDEV device, FLONG) {
  auto guard = sim::machine().lock();
  sim::EngineBitmap* bitmap = Find(surface);
  if (!bitmap || !device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (CountdownFails(&sim::Engine().failAssociate)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  bitmap->device = device;
  bitmap->surface.hdev = device;
  return TRUE;
}

// Locks nest, and each success adds one to the count that LockedSurfaces sees. The returned
// pointer is the bitmap's own SURFOBJ.
SURFOBJ* EngLockSurface(HSURF surface) {
  auto guard = sim::machine().lock();
  sim::EngineBitmap* bitmap = Find(surface);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (CountdownFails(&sim::Engine().failLock)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ++bitmap->locks;
  return &bitmap->surface;
}

void EngUnlockSurface(SURFOBJ* surface) {
  auto guard = sim::machine().lock();
  sim::EngineBitmap* bitmap = OfSurface(surface);
  // Only the exact SURFOBJ handed out for that handle is accepted. Extra unlocks are ignored
  // instead of going below zero.
  if (bitmap && &bitmap->surface == surface && bitmap->locks > 0) --bitmap->locks;
}

BOOL EngDeleteSurface(HSURF surface) {
  auto guard = sim::machine().lock();
  // The bitmap is erased even while locked. SURFOBJ pointers from EngLockSurface are then no
  // longer backed by an entry.
  if (sim::Engine().bitmaps.erase(surface) != 1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL EngStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT*, POINTL*, RECTL* dstRect, RECTL* srcRect, POINTL*, ULONG) {
  auto guard = sim::machine().lock();
  auto& engine = sim::Engine();
  // The count goes up before any check, so failed and rejected calls show in stretches too.
  ++engine.stretches;
  sim::EngineBitmap* to = OfSurface(dst);
  sim::EngineBitmap* from = OfSurface(src);
  // Masks, clipping and colour translation are not supported and are rejected as invalid.
  if (!to || !from || mask || clip || xlate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL d = dstRect ? *dstRect : RECTL{0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy};
  const RECTL s = srcRect ? *srcRect : RECTL{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
  if (!Inside(d, dst->sizlBitmap) || !Inside(s, src->sizlBitmap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The injected failure comes only after the arguments pass their checks, so invalid calls do not
  // use up the countdown.
  if (CountdownFails(&engine.failStretch)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  for (int64_t y = 0; y < dh; ++y) {
    // Rows are chosen nearest-neighbour by integer division. Shrinking 4 rows to 2 takes source
    // rows 0 and 2, and growing 2 to 4 takes 0, 0, 1, 1.
    const int64_t sy = s.top + (y * sh) / dh;
    BYTE* out = static_cast<BYTE*>(dst->pvScan0) + (d.top + y) * int64_t{dst->lDelta};
    const BYTE* in = static_cast<const BYTE*>(src->pvScan0) + sy * int64_t{src->lDelta};
    for (int64_t x = 0; x < dw; ++x) {
      const int64_t sx = s.left + (x * sw) / dw;
      // Each pixel is 3 bytes. Rows are addressed through pvScan0 and lDelta, so top-down and
      // bottom-up bitmaps both copy correctly.
      std::memcpy(out + (d.left + x) * 3, in + sx * 3, 3);
    }
  }
  return TRUE;
}
