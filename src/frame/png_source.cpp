// libpng reports errors by longjmp; the functions that set the jump target keep only plain
// data in their frames, so nothing with a destructor is skipped. Everything libpng and the
// decode allocate goes through the allocator hook, so a failed path can be seen to release it.
#include "frame/png_source.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/engine_surfaces.h"

namespace kv {

namespace {

constexpr png_alloc_size_t kLargestChunk = 8u << 20;

// The PNG bytes as libpng reads them; the signature is checked before libpng starts.
struct MemoryReader {
  size_t position;
  size_t count;
  const BYTE* bytes;
};

struct PngSession {
  MemoryReader* reader;
  png_structp png;
  png_infop info;
};

void SilentError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void SilentWarning(png_structp, png_const_charp) {}

png_voidp HookMalloc(png_structp, png_alloc_size_t size) {
  if (size > kLargestLibpngBlock) return nullptr;  // libpng fails the read cleanly
  return Allocate(size, AllocKind::Record);
}
void HookFree(png_structp, png_voidp p) {
  Release(&p, AllocKind::Record);
}

// A read that would run past the end is an error, never a copy of stale bytes.
void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (!reader || reader->position > reader->count || reader->count - reader->position < length)
    png_error(png, "read past the end");
  std::memcpy(out, reader->bytes + reader->position, length);
  reader->position += length;
}

void CloseSession(PngSession* s) {
  if (s->png) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
  s->png = nullptr;
  s->info = nullptr;
  void* reader = s->reader;
  Release(&reader, AllocKind::Record);
  s->reader = nullptr;
}

// Signature, libpng structures, memory reader and header; false on any failure.
bool OpenSession(PngSession* s, const BYTE* bytes, size_t count) {
  if (!bytes || count < sizeof kPngSignature) return false;
  s->reader = static_cast<MemoryReader*>(Allocate(sizeof(MemoryReader), AllocKind::Record));
  if (!s->reader) return false;
  *s->reader = MemoryReader{sizeof kPngSignature, count, bytes};
  if (std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0) return false;
  s->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning,
                                    nullptr, HookMalloc, HookFree);
  if (!s->png) return false;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return false;
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_user_limits(s->png, kLargestPngSide, kLargestPngSide);
  png_set_chunk_malloc_max(s->png, kLargestChunk);
  png_set_read_fn(s->png, s->reader, ReadFromMemory);
  png_set_sig_bytes(s->png, sizeof kPngSignature);
  png_read_info(s->png, s->info);
  return true;
}

LONG Stride24(LONG width) {
  return static_cast<LONG>(((int64_t{width} * 24 + 7) / 8 + 3) & ~int64_t{3});
}

// A bottom-up 24-bit bitmap on fresh pixel memory, tied to `device` and locked.
bool MakeBitmap(LONG width, LONG height, HDEV device, DecodedImage* out) {
  if (width <= 0 || height <= 0 || width > kLargestPngSide || height > kLargestPngSide)
    return false;
  const uint64_t bytes = uint64_t(Stride24(width)) * uint64_t(height);
  if (bytes > kLargestPngPixelBytes) return false;
  out->pixels = static_cast<BYTE*>(Allocate(bytes, AllocKind::Record));
  if (!out->pixels) return false;
  out->byteCount = static_cast<ULONG>(bytes);
  out->bitmap = EngCreateBitmap(SIZEL{width, height}, Stride24(width), BMF_24BPP, BMF_NOZEROINIT,
                                out->pixels);
  if (!out->bitmap || !EngAssociateSurface(out->bitmap, device, 0)) return false;
  out->surface = EngLockSurface(out->bitmap);
  return out->surface != nullptr;
}

// Transformations to 8-bit BGR, then the rows; false when the result is not 24 bits.
bool ReadImage(PngSession* s, HDEV device, DecodedImage* image) {
  png_structp png = s->png;
  png_infop info = s->info;
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_RGB_ALPHA) return false;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) &&
      (std::fabs(fileGamma * 2.2 - 1.0) > 0.05 || (colour & PNG_COLOR_MASK_ALPHA) ||
       colour == PNG_COLOR_TYPE_PALETTE))
    png_set_gamma(png, 2.2, fileGamma);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) * png_get_bit_depth(png, info) != 24) return false;
  const LONG width = static_cast<LONG>(png_get_image_width(png, info));
  const LONG height = static_cast<LONG>(png_get_image_height(png, info));
  const uint64_t rowBytes = (uint64_t(png_get_rowbytes(png, info)) + 3) & ~uint64_t{3};
  if (!MakeBitmap(width, height, device, image) || rowBytes > uint64_t(Stride24(width)))
    return false;
  // The first picture row goes to the last row in memory.
  const LONG stride = Stride24(width);
  for (int pass = 0; pass < passes; ++pass)
    for (LONG y = 0; y < height; ++y)
      png_read_row(png, image->pixels + int64_t{height - 1 - y} * stride, nullptr);
  png_read_end(png, nullptr);
  return true;
}

// Copies the decoded picture onto a bitmap of the declared size, which then replaces it.
bool ScaleTo(LONG width, LONG height, HDEV device, DecodedImage* image) {
  DecodedImage scaled{};
  RECTL to{0, 0, width, height};
  RECTL from{0, 0, image->surface->sizlBitmap.cx, image->surface->sizlBitmap.cy};
  const bool ok = MakeBitmap(width, height, device, &scaled) &&
                  EngStretchBlt(scaled.surface, image->surface, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &to, &from, nullptr, COLORONCOLOR);
  if (!ok) {
    ReleaseDecodedImage(&scaled);
    return false;
  }
  ReleaseDecodedImage(image);
  *image = scaled;
  return true;
}

}  // namespace

bool PngAcceptable(const BYTE* bytes, size_t count) {
  PngSession session{};
  const bool ok = OpenSession(&session, bytes, count) &&
                  png_get_color_type(session.png, session.info) != PNG_COLOR_TYPE_RGB_ALPHA;
  CloseSession(&session);
  return ok;
}

void ReleaseDecodedImage(DecodedImage* image) {
  if (!image) return;
  if (image->surface) EngUnlockSurface(image->surface);
  if (image->bitmap) EngDeleteSurface(image->bitmap);
  void* pixels = image->pixels;
  Release(&pixels, AllocKind::Record);
  *image = DecodedImage{};
}

bool DecodePng(SURFOBJ* source, DecodedImage* image) {
  if (!image) return false;
  ReleaseDecodedImage(image);
  if (!source || !source->pvBits) return false;
  PngSession session{};
  bool ok = OpenSession(&session, static_cast<const BYTE*>(source->pvBits), source->cjBits) &&
            ReadImage(&session, source->hdev, image);
  CloseSession(&session);
  if (ok && (source->sizlBitmap.cx != image->surface->sizlBitmap.cx ||
             source->sizlBitmap.cy != image->surface->sizlBitmap.cy))
    ok = ScaleTo(source->sizlBitmap.cx, source->sizlBitmap.cy, source->hdev, image);
  if (!ok) ReleaseDecodedImage(image);
  return ok;
}

}  // namespace kv
