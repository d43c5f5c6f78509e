// Engine bitmaps a driver creates on its own pixel memory, and the engine's stretch copy.
#pragma once

#include "platform/gdi.h"

inline constexpr FLONG BMF_NOZEROINIT = 0x0004;
inline constexpr ULONG COLORONCOLOR = 3;

// A bitmap on `bits` (owned by the caller, kept until the bitmap is deleted) of `size`
// pixels and `stride` bytes per row; without BMF_TOPDOWN in `flags` the first row in memory
// is the bottom one. Only BMF_24BPP is known. Null with ERROR_INVALID_PARAMETER for a wrong
// size, stride or format, ERROR_NOT_ENOUGH_MEMORY when the engine is out of bitmaps.
HBITMAP EngCreateBitmap(SIZEL size, LONG stride, ULONG format, FLONG flags, PVOID bits);
// Ties a bitmap to a device, so it can be drawn on it.
BOOL EngAssociateSurface(HSURF surface, HDEV device, FLONG hooks);
// The bitmap's surface object, valid until EngUnlockSurface; null for an unknown handle.
SURFOBJ* EngLockSurface(HSURF surface);
void EngUnlockSurface(SURFOBJ* surface);
BOOL EngDeleteSurface(HSURF surface);
// Copies `srcRect` of a 24-bit source onto `dstRect` of a 24-bit target by nearest neighbour;
// a null rectangle is the whole bitmap. Clipping, translation and masks are not supported.
BOOL EngStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* ca, POINTL* htOrg, RECTL* dstRect, RECTL* srcRect,
                   POINTL* maskPoint, ULONG mode);
