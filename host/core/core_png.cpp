/*
 * Reads PNG bytes through libpng's simplified API. BeginRead checks the header and caps each side
 * at kLargestSide, PngSize keeps only the dimensions, and DecodeCorePng decodes into a 24-bit
 * top-down bitmap whose SURFOBJ points at the picture's own pixel buffer.
 */
#include "host/core/core_png.h"

#include <png.h>

namespace host {

namespace {

constexpr png_uint_32 kLargestSide = 8192;

bool BeginRead(const BYTE* bytes, size_t size, png_image* image) {
  *image = png_image{};
  image->version = PNG_IMAGE_VERSION;
  // Every failure path frees the image, so callers free it themselves only after a true result.
  if (!bytes || !size || !png_image_begin_read_from_memory(image, bytes, size)) {
    png_image_free(image);
    return false;
  }
  if (image->width == 0 || image->height == 0 || image->width > kLargestSide ||
      image->height > kLargestSide) {
    png_image_free(image);
    return false;
  }
  return true;
}

}  // namespace

bool PngSize(const BYTE* bytes, size_t size, LONG* width, LONG* height) {
  png_image image;
  if (!BeginRead(bytes, size, &image)) return false;
  *width = static_cast<LONG>(image.width);
  *height = static_cast<LONG>(image.height);
  png_image_free(&image);
  return true;
}

bool DecodeCorePng(const BYTE* bytes, size_t size, CorePicture* picture) {
  png_image image;
  if (!BeginRead(bytes, size, &image)) return false;
  image.format = PNG_FORMAT_BGR;
  // Rows are padded to four bytes: a 10-pixel row is 30 bytes, and (30 + 3) & ~3 gives 32.
  const png_int_32 stride = static_cast<png_int_32>((image.width * 3 + 3) & ~3u);
  picture->pixels.assign(static_cast<size_t>(stride) * image.height, 0);
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, picture->pixels.data(), stride, nullptr)) {
    png_image_free(&image);
    return false;
  }
  SURFOBJ& so = picture->surface;
  so = SURFOBJ{};
  so.sizlBitmap = {static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
  so.cjBits = static_cast<ULONG>(picture->pixels.size());
  // The surface borrows the vector's buffer, so it stays valid only while pixels keeps that
  // buffer.
  so.pvBits = picture->pixels.data();
  so.pvScan0 = picture->pixels.data();
  so.lDelta = stride;
  so.iBitmapFormat = BMF_24BPP;
  so.fjBitmap = static_cast<USHORT>(BMF_TOPDOWN);
  return true;
}

}  // namespace host
