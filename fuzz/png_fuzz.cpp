// Any bytes as a PNG through the support query and the decode of a blit hook's source; the
// declared size comes from the first two bytes so the scaling path is reached too.
#include <cstdint>
#include <vector>

#include "diagnostics/allocator.h"
#include "frame/png_source.h"
#include "platform/sim/engine_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Exactly the rest of the input, so any read past its end is reported.
  std::vector<BYTE> png(data + 2, data + size);
  kv::PngAcceptable(png.data(), png.size());
  SURFOBJ source{};
  source.iBitmapFormat = BMF_PNG;
  source.pvBits = png.data();
  source.cjBits = static_cast<ULONG>(png.size());
  source.sizlBitmap = {1 + data[0] % 64, 1 + data[1] % 64};
  source.hdev = &source;
  kv::DecodedImage image{};
  kv::DecodePng(&source, &image);
  kv::ReleaseDecodedImage(&image);
  if (sim::Engine().LiveBitmaps() != 0 || kv::LiveBlocks(kv::AllocKind::Record) != 0)
    __builtin_trap();
  return 0;
}
