/*
 * These tests cover the simulated display-engine bitmap calls: the checks on size, stride and
 * format when a bitmap is created, the lifecycle of associate, lock, unlock and delete with the
 * counts kept by sim::Engine(), and nearest-neighbour stretching with an injected failure. Each
 * call first sets a sentinel last error. That shows a successful call leaves the error untouched
 * and a failed one sets its own code.
 */
#include "platform/engine_surfaces.h"

#include <vector>

#include "platform/sim/engine_state.h"
#include "support/sim_fixture.h"

namespace {

class EngineSurfacesTest : public SimTest {};

TEST_F(EngineSurfacesTest, CreateRefusesWrongSizesStridesAndFormats) {
  // One buffer serves every case; 64 bytes covers a 2 by 2 bitmap at stride 6 or 8.
  std::vector<BYTE> bits(64);
  struct Case {
    const char* name;
    SIZEL size;
    LONG stride;
    ULONG format;
    void* bits;
  } const cases[] = {
      {"no bits", {2, 2}, 8, BMF_24BPP, nullptr},
      {"zero width", {0, 2}, 8, BMF_24BPP, bits.data()},
      {"negative height", {2, -2}, 8, BMF_24BPP, bits.data()},
      {"stride one byte short", {2, 2}, 5, BMF_24BPP, bits.data()},
      {"another format", {2, 2}, 8, BMF_PNG, bits.data()},
      {"absurd width", {1 << 20, 1}, 1 << 22, BMF_24BPP, bits.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSentinel);
    // At 24 bits per pixel a 2-pixel row needs 2 × 3 = 6 bytes, so a stride of 5 is one short and
    // is refused.
    EXPECT_EQ(EngCreateBitmap(c.size, c.stride, c.format, 0, c.bits), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  SetLastError(kSentinel);
  // A stride of 6 is exactly one row, the smallest that is accepted, and success leaves the
  // sentinel in place.
  HBITMAP exact = EngCreateBitmap({2, 2}, 6, BMF_24BPP, 0, bits.data());
  EXPECT_NE(exact, nullptr);
  EXPECT_EQ(GetLastError(), kSentinel);
  EXPECT_TRUE(EngDeleteSurface(exact));
}

TEST_F(EngineSurfacesTest, ABottomUpBitmapStartsAtItsLastRowAndIsCountedUntilDeleted) {
  std::vector<BYTE> bits(2 * 8);
  // The flags are 0, not BMF_TOPDOWN, so the rows are laid out bottom-up.
  HBITMAP bitmap = EngCreateBitmap({2, 2}, 8, BMF_24BPP, 0, bits.data());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(sim::Engine().LiveBitmaps(), 1u);
  SetLastError(kSentinel);
  // A null device is refused; the handle given at 50 is what the locked SURFOBJ later reports in
  // hdev.
  EXPECT_FALSE(EngAssociateSurface(bitmap, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(EngAssociateSurface(bitmap, reinterpret_cast<HDEV>(1), 0));
  SURFOBJ* so = EngLockSurface(bitmap);
  ASSERT_NE(so, nullptr);
  // With 2 rows of 8 bytes, the last row starts at (2 − 1) × 8 = 8 bytes in, and the negative
  // lDelta steps upward from there.
  EXPECT_EQ(so->pvScan0, bits.data() + 8);
  EXPECT_EQ(so->lDelta, -8);
  EXPECT_EQ(so->hdev, reinterpret_cast<HDEV>(1));
  EXPECT_EQ(sim::Engine().LockedSurfaces(), 1u);
  EngUnlockSurface(so);
  EXPECT_EQ(sim::Engine().LockedSurfaces(), 0u);
  EXPECT_TRUE(EngDeleteSurface(bitmap));
  SetLastError(kSentinel);
  // Once deleted, the handle is dead, so a second delete and a lock both fail with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(EngDeleteSurface(bitmap));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(kSentinel);
  EXPECT_EQ(EngLockSurface(bitmap), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(sim::Engine().LiveBitmaps(), 0u);
}

TEST_F(EngineSurfacesTest, StretchCopiesByNearestNeighbourAndHonoursInjectedFailures) {
  std::vector<BYTE> from = {1, 2, 3, 4, 5, 6, 0, 0};  // one row of two pixels, padded
  std::vector<BYTE> to(3 * 4 * 1);
  // BMF_TOPDOWN makes pvScan0 the start of each buffer.
  HBITMAP a = EngCreateBitmap({2, 1}, 8, BMF_24BPP, BMF_TOPDOWN, from.data());
  HBITMAP b = EngCreateBitmap({4, 1}, 12, BMF_24BPP, BMF_TOPDOWN, to.data());
  SURFOBJ* src = EngLockSurface(a);
  SURFOBJ* dst = EngLockSurface(b);
  ASSERT_TRUE(src && dst);
  // With no rectangles the 2-pixel source is stretched over the 4-pixel destination: destination
  // pixels 0 and 1 take source pixel 0, and pixels 2 and 3 take pixel 1, as the bytes at 79 show.
  EXPECT_TRUE(EngStretchBlt(dst, src, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, COLORONCOLOR));
  EXPECT_EQ(to, (std::vector<BYTE>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
  // A right edge of 5 passes the destination's width of 4, so this destination rectangle is
  // refused.
  RECTL outside{0, 0, 5, 1};
  SetLastError(kSentinel);
  EXPECT_FALSE(EngStretchBlt(dst, src, nullptr, nullptr, nullptr, nullptr, nullptr, &outside,
                             nullptr, nullptr, COLORONCOLOR));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Setting failStretch to 1 makes the next stretch fail with ERROR_NOT_ENOUGH_MEMORY.
  sim::Engine().failStretch = 1;
  SetLastError(kSentinel);
  EXPECT_FALSE(EngStretchBlt(dst, src, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, COLORONCOLOR));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EngUnlockSurface(src);
  EngUnlockSurface(dst);
  EXPECT_TRUE(EngDeleteSurface(a));
  EXPECT_TRUE(EngDeleteSurface(b));
}

}  // namespace
