// The reference core's own PNG reading: the engine decodes a picture it cannot hand over as
// PNG, and the core images a PNG source the plug-in passed through unchanged.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdi.h"

namespace host {

// A top-down 24-bit bitmap (blue, green, red) with its surface object.
struct CorePicture {
  std::vector<BYTE> pixels;
  SURFOBJ surface{};
};

// The picture's own size; false when the bytes are not a PNG libpng can read.
bool PngSize(const BYTE* bytes, size_t size, LONG* width, LONG* height);
// Decodes the PNG, with transparency laid on white; false when it cannot be decoded or is
// larger than the core images.
bool DecodeCorePng(const BYTE* bytes, size_t size, CorePicture* picture);

}  // namespace host
