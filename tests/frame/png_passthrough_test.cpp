/*
 * These tests check how the plugin's blit hooks treat PNG-format sources. A picture that can be
 * decoded reaches the core's blit function as a BMF_24BPP surface of the declared size; anything
 * else reaches it as the original PNG surface. The fixture puts four recording core functions into
 * a per-job record reached from target_.dhpdev through devobj_.pdevOEM, and each of them stores
 * what it got in g_received. SetUp samples the plugin's live allocation counts, and TearDown
 * requires them, and the engine's bitmap count, to be back where they started. So every decode or
 * failure path must free what it made.
 */
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/hooks.h"
#include "frame/per_job_record.h"
#include "frame/png_source.h"
#include "platform/sim/engine_state.h"
#include "support/png_maker.h"
#include "support/sim_fixture.h"

namespace {

// What the core's blit function was handed as its source.
struct Received {
  bool called = false;
  ULONG format = 0;
  LONG width = 0, height = 0;
  std::vector<BYTE> bgr;  // top-down rows without padding, for 24-bit sources
  // Source bits pointer, used to check that a passed-through PNG is the caller's own buffer.
  const void* bits = nullptr;
};
// Global because the core functions are plain function pointers with no context. It is reset in
// SetUp and by each Capture.
Received g_received;

// Resetting first means no field survives from an earlier call, and called is set even for a null
// source. 24-bit rows are copied using the lDelta stride and keep only width * 3 bytes, so a 2 x 2
// source gives 12 packed bytes.
void Capture(SURFOBJ* src) {
  g_received = Received{};
  g_received.called = true;
  if (!src) return;
  g_received.format = src->iBitmapFormat;
  g_received.width = src->sizlBitmap.cx;
  g_received.height = src->sizlBitmap.cy;
  g_received.bits = src->pvBits;
  if (src->iBitmapFormat != BMF_24BPP) return;
  for (LONG y = 0; y < src->sizlBitmap.cy; ++y) {
    const BYTE* row = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta;
    g_received.bgr.insert(g_received.bgr.end(), row, row + src->sizlBitmap.cx * 3);
  }
}

// The four core functions differ only in signature; each matches one hook and records its source.
BOOL CoreStretchBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                    POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
  Capture(src);
  return TRUE;
}
BOOL CoreStretchBltROP(SURFOBJ*, SURFOBJ* src, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                       POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  Capture(src);
  return TRUE;
}
BOOL CoreBitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                BRUSHOBJ*, POINTL*, ROP4) {
  Capture(src);
  return TRUE;
}
BOOL CoreCopyBits(SURFOBJ*, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  Capture(src);
  return TRUE;
}

// Rewrites the 32-bit big-endian value at `offset` of the IHDR data and its CRC.
std::string PatchHeader(std::string png, size_t offset, uint32_t value) {
  // IHDR data starts at byte 16: 8 signature bytes, a 4-byte length and a 4-byte type. The value
  // is written high byte first.
  for (int i = 0; i < 4; ++i) png[16 + offset + i] = static_cast<char>(value >> (24 - 8 * i));
  // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored right
  // after them at 29.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

class PngPassthroughTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    g_received = Received{};
    record_.coreHooks[kv::kHookStretchBlt] = reinterpret_cast<kv::CoreFunction>(&CoreStretchBlt);
    record_.coreHooks[kv::kHookStretchBltROP] =
        reinterpret_cast<kv::CoreFunction>(&CoreStretchBltROP);
    record_.coreHooks[kv::kHookBitBlt] = reinterpret_cast<kv::CoreFunction>(&CoreBitBlt);
    record_.coreHooks[kv::kHookCopyBits] = reinterpret_cast<kv::CoreFunction>(&CoreCopyBits);
    // The hooks find the record through the target's device handle, so both handles point at
    // devobj_.
    devobj_.pdevOEM = &record_;
    // A single byte is enough; the tests only need pOEMDM to be non-null. Setting it to null turns
    // decoding off.
    devobj_.pOEMDM = &privateSection_;
    target_.dhpdev = &devobj_;
    target_.hdev = &devobj_;
    // Baseline counts that TearDown and the leak tests compare against.
    objects_ = kv::LiveBlocks(kv::AllocKind::Object);
    records_ = kv::LiveBlocks(kv::AllocKind::Record);
  }
  void TearDown() override {
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Object), objects_);
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), records_);
    EXPECT_EQ(sim::Engine().LiveBitmaps(), 0u);
    SimTest::TearDown();
  }

  // Hands `png` to DrvStretchBlt as a PNG source of the declared size.
  BOOL Stretch(const std::string& png, LONG declaredWidth, LONG declaredHeight) {
    // The declared size may differ from the PNG's own, and the decoded picture is scaled to the
    // declared size.
    SURFOBJ source = PngSource(png, declaredWidth, declaredHeight);
    return kv::HookStretchBlt(&target_, &source, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, COLORONCOLOR_MODE);
  }
  SURFOBJ PngSource(const std::string& png, LONG width, LONG height) {
    SURFOBJ source{};
    source.iBitmapFormat = BMF_PNG;
    source.pvBits = const_cast<char*>(png.data());
    source.cjBits = static_cast<ULONG>(png.size());
    source.sizlBitmap = {width, height};
    source.hdev = &devobj_;
    return source;
  }
  // In these tests a valid PNG gets TRUE only for type 1; types 0 and 2 answer FALSE.
  BOOL Query(ULONG type, const std::string& png) {
    return kv::HookQueryDeviceSupport(&target_, nullptr, nullptr, type,
                                      static_cast<ULONG>(png.size()), const_cast<char*>(png.data()),
                                      0, nullptr);
  }

  static constexpr ULONG COLORONCOLOR_MODE = 3;
  kv::PerJobRecord record_{};
  BYTE privateSection_ = 0;
  DEVOBJ devobj_{};
  SURFOBJ target_{};
  long objects_ = 0, records_ = 0;
};

struct DecodeCase {
  const char* name;
  PngSpec spec;
  LONG declaredWidth, declaredHeight;
  std::vector<BYTE> bgr;  // what the core receives, top-down
  // Allowed difference per byte, used for gamma rounding.
  int tolerance = 0;
};

// A four-colour palette indexed 0 to 3 gives red, green, blue and white. This is the same picture
// as SmallRgb, so both expect kSmallBgr.
PngSpec Palette() {
  PngSpec s;
  s.colourType = PNG_COLOR_TYPE_PALETTE;
  s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  s.rows = {{0, 1}, {2, 3}};
  return s;
}
// Samples are big-endian 16-bit, and only the high byte survives. For example, 0x12 0x00 becomes
// grey 0x12, and 0xFF 0xFF becomes 255.
PngSpec Grey16() {
  PngSpec s;
  s.colourType = PNG_COLOR_TYPE_GRAY;
  s.bitDepth = 16;
  s.rows = {{0x12, 0x00, 0xAB, 0x00}, {0x00, 0x00, 0xFF, 0xFF}};
  return s;
}
PngSpec Grey1() {
  PngSpec s;
  s.colourType = PNG_COLOR_TYPE_GRAY;
  s.bitDepth = 1;
  s.rows = {{0x40}, {0x80}};  // dark, light / light, dark
  return s;
}
// One RGB pixel (64, 128, 192) with the given file gamma.
PngSpec WithGamma(double gamma) {
  PngSpec s;
  s.width = 1;
  s.height = 1;
  s.rows = {{64, 128, 192}};
  s.gamma = gamma;
  return s;
}
// Reverses to BGR and raises each value to 1 / (fileGamma * 2.2). With gamma 1.0, 64 becomes about
// 136. With fileGamma 1/2.2 the exponent is 1, which is why the screen-gamma case expects the
// bytes unchanged.
std::vector<BYTE> Corrected(double fileGamma, std::vector<int> in) {
  std::vector<BYTE> out;
  for (int v : {in[2], in[1], in[0]})
    out.push_back(
        static_cast<BYTE>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / (fileGamma * 2.2)))));
  return out;
}

// Red, green, blue and white in blue-green-red byte order, so red is 0, 0, 255.
const std::vector<BYTE> kSmallBgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};

// A 2 x 2 picture stretched to 4 x 4 by nearest neighbour: every pixel twice, every row twice.
std::vector<BYTE> Doubled(const std::vector<BYTE>& twoByTwo) {
  std::vector<BYTE> out;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // The source pixel is (y/2) * 2 + x/2. For example, x = 3, y = 1 picks pixel 1, bytes 3 to
      // 5.
      const size_t at = ((y / 2) * 2 + x / 2) * 3;
      out.insert(out.end(), twoByTwo.begin() + at, twoByTwo.begin() + at + 3);
    }
  return out;
}

TEST_F(PngPassthroughTest, TheCoreReceivesTheDecodedPixelsInBlueGreenRedOrder) {
  const DecodeCase cases[] = {
      {"palette", Palette(), 2, 2, kSmallBgr},
      {"rgb", SmallRgb(), 2, 2, kSmallBgr},
      {"16-bit grey", Grey16(), 2, 2, {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB, 0, 0, 0, 255, 255, 255}},
      {"1-bit grey", Grey1(), 2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
      {"gamma 1.0", WithGamma(1.0), 1, 1, Corrected(1.0, {64, 128, 192}), 1},
      {"gamma 0.5", WithGamma(0.5), 1, 1, Corrected(0.5, {64, 128, 192}), 1},
      {"gamma of the screen", WithGamma(1 / 2.2), 1, 1, {192, 128, 64}},
      {"declared larger", SmallRgb(), 4, 4, Doubled(kSmallBgr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = MakePng(c.spec);
    ASSERT_FALSE(png.empty());
    // Each picture passes the query, then arrives as 24-bit data of the declared size with no
    // engine bitmap left behind.
    EXPECT_EQ(Query(1, png), TRUE);
    ASSERT_EQ(Stretch(png, c.declaredWidth, c.declaredHeight), TRUE);
    ASSERT_TRUE(g_received.called);
    EXPECT_EQ(g_received.format, BMF_24BPP);
    EXPECT_EQ(g_received.width, c.declaredWidth);
    EXPECT_EQ(g_received.height, c.declaredHeight);
    ASSERT_EQ(g_received.bgr.size(), c.bgr.size());
    for (size_t i = 0; i < c.bgr.size(); ++i)
      EXPECT_NEAR(g_received.bgr[i], c.bgr[i], c.tolerance) << "byte " << i;
    EXPECT_EQ(sim::Engine().LiveBitmaps(), 0u);
  }
}

// A 9 x 7 RGB picture with distinct values is decoded once plain and once interlaced, and both
// results must match byte for byte.
TEST_F(PngPassthroughTest, AnInterlacedPictureDecodesLikeThePlainOne) {
  PngSpec spec;
  spec.width = 9;
  spec.height = 7;
  for (int y = 0; y < spec.height; ++y) {
    std::vector<png_byte> row;
    for (int x = 0; x < spec.width; ++x)
      for (int k = 0; k < 3; ++k) row.push_back(static_cast<png_byte>(x * 28 + y * 5 + k * 60));
    spec.rows.push_back(row);
  }
  ASSERT_EQ(Stretch(MakePng(spec), 9, 7), TRUE);
  const std::vector<BYTE> plain = g_received.bgr;
  spec.interlaced = true;
  ASSERT_EQ(Stretch(MakePng(spec), 9, 7), TRUE);
  EXPECT_EQ(g_received.format, BMF_24BPP);
  EXPECT_EQ(g_received.bgr, plain);
  EXPECT_EQ(plain.size(), 9u * 7u * 3u);
  // The first pixel is red 0, green 60, blue 120, so byte 0 being 120 confirms blue comes first.
  EXPECT_EQ(plain[0], 120);  // blue of the first pixel
}

TEST_F(PngPassthroughTest, EveryBlitHookHandsTheCoreTheDecodedBitmap) {
  const std::string png = MakePng(SmallRgb());
  SURFOBJ source = PngSource(png, 2, 2);
  RECTL rect{0, 0, 2, 2};
  POINTL origin{0, 0};
  // Each of the four hooks gets the same 2 x 2 PNG and must hand its core function the decoded
  // data.
  const std::function<BOOL()> calls[] = {
      [&] {
        return kv::HookBitBlt(&target_, &source, nullptr, nullptr, nullptr, &rect, &origin, nullptr,
                              nullptr, nullptr, 0xCCCC);
      },
      [&] { return kv::HookCopyBits(&target_, &source, nullptr, nullptr, &rect, &origin); },
      [&] {
        return kv::HookStretchBlt(&target_, &source, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &rect, &rect, nullptr, 3);
      },
      [&] {
        return kv::HookStretchBltROP(&target_, &source, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &rect, &rect, nullptr, 3, nullptr, 0xCCCC);
      },
  };
  for (const auto& call : calls) {
    g_received = Received{};
    EXPECT_EQ(call(), TRUE);
    EXPECT_EQ(g_received.format, BMF_24BPP);
    EXPECT_EQ(g_received.bgr, kSmallBgr);
  }
}

// An RGBA picture is refused by the query and passed through. A palette picture with transparency
// passes the query but is still passed through by the blit.
TEST_F(PngPassthroughTest, PicturesThatCannotBecome24BitsReachTheCoreAsPng) {
  PngSpec rgba = SmallRgb();
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {{255, 0, 0, 255, 0, 255, 0, 128}, {0, 0, 255, 0, 255, 255, 255, 255}};
  PngSpec transparent = Palette();
  transparent.transparency = {255, 0};
  struct Case {
    const char* name;
    std::string png;
    BOOL query;
  } const cases[] = {
      {"rgba", MakePng(rgba), FALSE},
      {"palette with transparency", MakePng(transparent), TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Query(1, c.png), c.query);
    ASSERT_EQ(Stretch(c.png, 2, 2), TRUE);
    EXPECT_EQ(g_received.format, BMF_PNG);
    EXPECT_EQ(g_received.bits, c.png.data());
  }
}

TEST_F(PngPassthroughTest, AJpegCheckAnswersZeroAndAJobWithoutPrivateSectionNeverDecodes) {
  const std::string png = MakePng(SmallRgb());
  // Types 0 and 2 answer FALSE. Without a private section, the engine never creates a bitmap and
  // the PNG is passed through.
  EXPECT_EQ(Query(0, png), FALSE);
  EXPECT_EQ(Query(2, png), FALSE);
  devobj_.pOEMDM = nullptr;
  ASSERT_EQ(Stretch(png, 2, 2), TRUE);
  EXPECT_EQ(g_received.format, BMF_PNG);
  EXPECT_EQ(sim::Engine().created, 0u);
}

TEST_F(PngPassthroughTest, DamagedOrHugePicturesAreRefusedWithoutLeaks) {
  const std::string good = MakePng(SmallRgb());
  std::string damaged = good;
  const size_t idat = damaged.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // Byte 6 after the type name lies inside the compressed stream; the CRC is left stale.
  damaged[idat + 6] ^= 0x55;  // inside the compressed data, CRC left as it was
  struct Case {
    const char* name;
    std::string png;
    BOOL query;
  } const cases[] = {
      {"empty", "", FALSE},
      {"seven bytes", good.substr(0, 7), FALSE},
      {"signature only", good.substr(0, 8), FALSE},
      {"not a signature", "GIF89a\x01\x00\x01\x00", FALSE},
      {"cut after the header", good.substr(0, 33), FALSE},
      {"cut inside the data", good.substr(0, idat + 10), TRUE},
      {"width 0", PatchHeader(good, 0, 0), FALSE},
      {"height 0", PatchHeader(good, 4, 0), FALSE},
      {"absurdly wide", PatchHeader(good, 0, 0x7FFFFFFF), FALSE},
      {"wider than the limit", PatchHeader(good, 0, 32769), FALSE},
      {"too many pixels", PatchHeader(PatchHeader(good, 0, 32768), 4, 32768), TRUE},
      {"damaged data chunk", damaged, TRUE},
      // Found by the fuzz target: a chunk declaring 1.8 GB made libpng ask for all of it.
      {"chunk declaring 1.8 GB", good.substr(0, 33) + std::string("\x70\x48\x59\x2bsPLTabc"),
       FALSE},
  };
  // The query column shows which damage the query alone rejects. Cut data, a damaged data chunk
  // and 32768 x 32768 pass the query, while width 32769 does not. Every case still reaches the
  // core as the original PNG and leaks nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Query(1, c.png), c.query);
    ASSERT_EQ(Stretch(c.png, 2, 2), TRUE);
    EXPECT_EQ(g_received.format, BMF_PNG);
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Object), objects_);
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), records_);
    EXPECT_EQ(sim::Engine().LiveBitmaps(), 0u);
  }
  // Null data with a size of 100 is refused.
  EXPECT_EQ(kv::HookQueryDeviceSupport(&target_, nullptr, nullptr, 1, 100, nullptr, 0, nullptr),
            FALSE);
}

TEST_F(PngPassthroughTest, EngineFailuresFallBackToThePngAndReleaseEverything) {
  const std::string png = MakePng(SmallRgb());
  struct Case {
    const char* name;
    // Pointer to the engine countdown field this case sets.
    int sim::EngineState::*countdown;
    int value;
    LONG declared;
  } const cases[] = {
      {"first bitmap", &sim::EngineState::failCreate, 1, 2},
      {"second bitmap", &sim::EngineState::failCreate, 2, 4},
      {"association", &sim::EngineState::failAssociate, 1, 2},
      {"lock", &sim::EngineState::failLock, 1, 2},
      {"second lock", &sim::EngineState::failLock, 2, 4},
      {"stretch", &sim::EngineState::failStretch, 1, 4},
  };
  // Cases about a second bitmap, a second lock or the stretch declare 4 x 4, so the decoded 2 x 2
  // picture has to be scaled. Every failure falls back to the PNG and leaves no bitmap or record
  // behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the counters and any countdown left from the previous case.
    sim::Engine().Reset();
    sim::Engine().*c.countdown = c.value;
    ASSERT_EQ(Stretch(png, c.declared, c.declared), TRUE);
    EXPECT_EQ(g_received.format, BMF_PNG);
    EXPECT_EQ(sim::Engine().LiveBitmaps(), 0u);
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), records_);
  }
}

// A null target, or one whose device handle is all ones, is refused. Without a record the hook
// returns FALSE and never calls the core, unlike a damaged PNG, which still reaches it.
TEST_F(PngPassthroughTest, ATargetWithoutDeviceOrRecordIsRefused) {
  const std::string png = MakePng(SmallRgb());
  SURFOBJ source = PngSource(png, 2, 2);
  SURFOBJ allOnes{};
  allOnes.dhpdev = reinterpret_cast<DHPDEV>(~uintptr_t{0});
  for (SURFOBJ* target : {static_cast<SURFOBJ*>(nullptr), &allOnes}) {
    EXPECT_EQ(kv::HookStretchBlt(target, &source, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, 3),
              FALSE);
  }
  devobj_.pdevOEM = nullptr;
  EXPECT_EQ(Stretch(png, 2, 2), FALSE);
  EXPECT_FALSE(g_received.called);
}

}  // namespace
