// Small PNGs written by the tests with libpng, in any colour type and depth.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngSpec {
  int width = 2;
  int height = 2;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  double gamma = 0;                         // 0: no gAMA chunk
  std::vector<png_color> palette;           // palette images
  std::vector<png_byte> transparency;       // a tRNS chunk for palette entries
  std::vector<std::vector<png_byte>> rows;  // packed as the colour type and depth say
};

inline std::string MakePng(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.transparency.empty())
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()),
                 nullptr);
  if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
  std::vector<png_bytep> rows;
  for (const auto& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A 2 x 2 RGB picture: red, green / blue, white.
inline PngSpec SmallRgb() {
  PngSpec s;
  s.rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
  return s;
}
