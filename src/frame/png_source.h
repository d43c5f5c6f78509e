// PNG images the engine hands over instead of bitmaps: the acceptance check of the device
// support query, and the decode of a PNG source surface into a 24-bit engine bitmap.
#pragma once

#include <cstddef>

#include "platform/gdi.h"

namespace kv {

inline constexpr BYTE kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Limits that keep a hostile header from asking for unbounded memory.
inline constexpr LONG kLargestPngSide = 1 << 15;
inline constexpr unsigned long long kLargestPngPixelBytes = 256ull << 20;
// libpng asks for a whole ancillary chunk before reading it, at whatever size the chunk
// declares; no block it needs for a picture we take is larger than this (chunks are capped at
// 8 MiB, rows of the widest picture need 256 KiB).
inline constexpr size_t kLargestLibpngBlock = 16u << 20;

// Whether the bytes are a PNG the plug-in takes: a readable header that is not RGB with alpha.
bool PngAcceptable(const BYTE* bytes, size_t count);

// One blit call's decoded picture; every member is released by ReleaseDecodedImage.
struct DecodedImage {
  BYTE* pixels;  // allocated as a record
  ULONG byteCount;
  HSURF bitmap;
  SURFOBJ* surface;  // the bitmap, locked
};

// Decodes the PNG bytes of `source` into a bottom-up 24-bit bitmap of the source's declared
// size (scaled when the picture's own size differs). False, with `image` empty, when the PNG
// cannot be decoded to 24 bits (it would need alpha), is damaged, or too large.
bool DecodePng(SURFOBJ* source, DecodedImage* image);
void ReleaseDecodedImage(DecodedImage* image);

}  // namespace kv
