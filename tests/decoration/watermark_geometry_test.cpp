/*
 * Checks the pure watermark geometry functions against tables of cases. It covers the written
 * point size from page scale, fit-to-paper and booklet half sheets, and the portrait and landscape
 * angles from orientation, angle mode, UI language, resolution and duplex side. It also covers the
 * colour text and pattern family, and the booklet cell size. Each case starts from the portrait
 * Letter facts, overrides only the fields under test and names itself in every failure message.
 */
#include "decoration/watermark_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kv::WatermarkFacts;

// Portrait Letter at 600 dpi with the default watermark settings.
WatermarkFacts Letter() {
  // Members not set here keep their defaults; the default size of 80 and the diagonal angle 52
  // seen in the tables come from these cases or from those defaults.
  WatermarkFacts f;
  // 5100 x 6600 dots is 8.5 x 11 inches at 600 dpi, and the printable area is set to the whole
  // page.
  f.pageWidth = 5100;
  f.pageHeight = 6600;
  f.areaWidth = 5100;
  f.areaHeight = 6600;
  return f;
}

TEST(WatermarkSize, ScaleFittingAndBooklet) {
  // NaN and infinity are passed as page scale factors; like zero and negative scales they must
  // leave the size at the unscaled 80.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Finite positive scales multiply the size: 80 x 1.5 = 120 and, fitted, 80 x 0.5 = 40. The
  // booklet row halves the area height to 3300 and expects 55. The huge row, with INT32_MAX times
  // 3e38, must come out clamped at 1000000.
  struct Case {
    const char* name;
    float scale;
    uint32_t fit, fitScale, booklet;
    int32_t size, areaHeight;
    int64_t written;
  } cases[] = {
      {"defaults", 1.0f, 0, 1, 0, 80, 6600, 80},
      {"scaled page", 1.5f, 0, 1, 0, 80, 6600, 120},
      {"fitted and scaled", 0.5f, 1, 1, 0, 80, 6600, 40},
      {"scale not a number", nan, 0, 1, 0, 80, 6600, 80},
      {"infinite scale", inf, 0, 1, 0, 80, 6600, 80},
      {"zero scale", 0.0f, 0, 1, 0, 80, 6600, 80},
      {"negative scale", -2.0f, 0, 1, 0, 80, 6600, 80},
      {"booklet half sheet", 1.0f, 0, 1, 1, 80, 3300, 55},
      {"huge size is clamped", 3.0e38f, 0, 1, 0, std::numeric_limits<int32_t>::max(), 6600,
       1000000},
  };
  for (const Case& c : cases) {
    WatermarkFacts f = Letter();
    f.pageScaleFactor = c.scale;
    f.fitToPaper = c.fit;
    f.fitToPaperScaleContent = c.fitScale;
    f.booklet = c.booklet;
    f.size = c.size;
    // The area height is set per case so that the booklet row can describe a half sheet while the
    // others keep the full 6600.
    f.areaHeight = c.areaHeight;
    const auto size = kv::ComputeWatermarkSize(f);
    EXPECT_EQ(size.written, c.written) << c.name;
    // The float size must stay finite even when the scale is not finite or the product would
    // overflow.
    EXPECT_TRUE(std::isfinite(size.size)) << c.name;
  }
}

// A default WatermarkFacts has zero page and area sizes; with booklet set, the written size must
// still be 80.
TEST(WatermarkSize, BookletWithoutPageSizeKeepsTheSize) {
  WatermarkFacts f;
  f.booklet = 1;
  EXPECT_EQ(kv::ComputeWatermarkSize(f).written, 80);
}

TEST(WatermarkAngles, ByOrientationModeLanguageAndSide) {
  struct Case {
    const char* name;
    int16_t pub;
    uint16_t page;
    uint32_t mode, booklet;
    int32_t angle;
    int16_t duplex;
    uint32_t sides;
    uint16_t language;
    bool firstHalfRotate;
    int32_t resolution;
    // pub is the job's orientation and page the page's (1 portrait, 2 landscape, 0 unknown), going
    // by the case names. Where it applies, landscape is portrait plus 90 wrapped into 0..359: 53
    // gives 143, and Arabic's 307 gives 397 - 360 = 37. An unknown orientation returns 52 for
    // both, and a zero or negative resolution gives 0 and 90.
    int64_t portrait, landscape;
  } cases[] = {
      {"diagonal portrait", 1, 1, 0, 0, 52, 1, 0, 0x0409, false, 600, 53, 143},
      {"diagonal, landscape page", 1, 2, 0, 0, 52, 1, 0, 0x0409, false, 600, 53, 126},
      {"landscape job, portrait page", 2, 1, 0, 0, 52, 1, 0, 0x0409, false, 600, 36, 126},
      {"landscape job and page", 2, 2, 0, 0, 52, 1, 0, 0x0409, false, 600, 53, 143},
      {"fixed angle", 1, 1, 1, 0, 30, 1, 0, 0x0409, false, 600, 30, 120},
      {"unknown orientation", 0, 1, 0, 0, 52, 1, 0, 0x0409, false, 600, 52, 52},
      {"negative angle", 1, 1, 2, 0, -30, 1, 0, 0x0409, false, 600, -30, 60},
      {"arabic, diagonal", 1, 1, 0, 0, 52, 1, 0, 0x0401, false, 600, 307, 37},
      {"hebrew, fixed mode 1", 1, 1, 1, 0, 30, 1, 0, 0x040D, false, 600, 30, 300},
      {"hebrew, fixed mode 2", 1, 1, 2, 0, 30, 1, 0, 0x040D, false, 600, 330, 60},
      {"zero resolution", 1, 1, 0, 0, 52, 1, 0, 0x0409, false, 0, 0, 90},
      {"negative resolution", 1, 1, 0, 0, 52, 1, 0, 0x0409, false, -600, 0, 90},
      {"first half rotated", 1, 1, 0, 0, 52, 1, 0, 0x0409, true, 600, 233, 323},
      {"booklet front", 1, 1, 0, 1, 52, 2, 0, 0x0409, false, 600, 143, 216},
      {"booklet back, diagonal", 1, 1, 0, 1, 52, 2, 1, 0x0409, false, 600, 322, 36},
      {"booklet back, fixed", 1, 1, 1, 1, 52, 2, 1, 0x0409, false, 600, 322, 52},
      {"booklet simplex odd side", 1, 1, 1, 1, 52, 1, 1, 0x0409, false, 600, 142, 232},
      {"booklet landscape job", 2, 1, 0, 1, 52, 2, 0, 0x0409, false, 600, 126, 233},
      {"booklet unknown orientation", 1, 0, 0, 1, 52, 2, 0, 0x0409, false, 600, 52, 52},
  };
  for (const Case& c : cases) {
    WatermarkFacts f = Letter();
    f.orientation = c.pub;
    f.pageOrientation = c.page;
    f.angleMode = c.mode;
    f.booklet = c.booklet;
    f.angle = c.angle;
    f.dmDuplex = c.duplex;
    f.watermarkPageCount = c.sides;
    f.uiLanguage = c.language;
    f.firstHalfRotate = c.firstHalfRotate;
    // Both axes get the same resolution, so the zero and negative rows leave no valid axis to fall
    // back on.
    f.resolutionX = f.resolutionY = c.resolution;
    const auto a = kv::ComputeWatermarkAngles(f);
    EXPECT_EQ(a.portrait, c.portrait) << c.name;
    EXPECT_EQ(a.landscape, c.landscape) << c.name;
  }
}

TEST(WatermarkAngles, ExtremeAnglesDoNotOverflow) {
  // Each extreme angle is combined with a fixed mode, a duplex booklet back side and Arabic, which
  // all add offsets; the results must still stay below 361.
  for (int32_t angle : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    WatermarkFacts f = Letter();
    f.angleMode = 1;
    f.angle = angle;
    f.booklet = 1;
    f.dmDuplex = 2;
    f.watermarkPageCount = 1;
    f.uiLanguage = 0x0401;
    const auto a = kv::ComputeWatermarkAngles(f);
    EXPECT_LT(a.portrait, 361) << angle;
    EXPECT_LT(a.landscape, 361) << angle;
  }
}

TEST(WatermarkColour, FormsAndFamily) {
  struct Case {
    uint32_t choice, capability;
    int16_t dmColor;
    bool coloured;
    const char* rgb;
    // The cases show coloured needs choice, capability 2 and dmColor 2 together. The RGB text
    // follows the choice alone, so a gray job or a mono-capable device still gets "1.00 0.00
    // 0.00". The family is Colour whenever capability is 2, even for a gray job.
    kv::PatternFamily family;
  } cases[] = {
      {0, 2, 2, false, "0.00 0.00 0.00", kv::PatternFamily::Monochrome},
      {1, 2, 2, true, "1.00 0.00 0.00", kv::PatternFamily::Colour},
      {1, 2, 1, false, "1.00 0.00 0.00", kv::PatternFamily::Colour},  // job in gray
      {1, 1, 2, false, "1.00 0.00 0.00", kv::PatternFamily::Monochrome},
      {4, 2, 2, true, "0.00 1.00 1.00", kv::PatternFamily::Colour},
      {5, 2, 2, true, "0.00 0.00 1.00", kv::PatternFamily::Colour},
      {9, 2, 2, true, "0.00 0.00 0.00", kv::PatternFamily::Colour},
  };
  for (const auto& c : cases) {
    WatermarkFacts f;
    f.colorChoice = c.choice;
    f.colorCapability = c.capability;
    f.dmColor = c.dmColor;
    EXPECT_EQ(kv::WatermarkIsColoured(f), c.coloured) << c.choice;
    EXPECT_EQ(kv::WatermarkRgbText(f), c.rgb) << c.choice;
    EXPECT_EQ(kv::WatermarkPatternFamily(f), c.family) << c.choice;
  }
  WatermarkFacts f;
  // integerPatternSpace takes precedence over the colour family, even with colour chosen on a
  // colour-capable device.
  f.integerPatternSpace = 1;
  f.colorChoice = 1;
  f.colorCapability = 2;
  EXPECT_EQ(kv::WatermarkPatternFamily(f), kv::PatternFamily::IntegerSpace);
}

TEST(WatermarkBookletCell, PointsByOrientationAndResolution) {
  WatermarkFacts f = Letter();
  // A half-sheet area height, as in a booklet, gives a 526 x 340 cell.
  f.areaHeight = 3300;
  auto cell = kv::ComputeBookletCell(f);
  EXPECT_EQ(cell.width, 526);
  EXPECT_EQ(cell.height, 340);
  // Orientation 2 swaps the width and height.
  f.orientation = 2;
  cell = kv::ComputeBookletCell(f);
  EXPECT_EQ(cell.width, 340);
  EXPECT_EQ(cell.height, 526);
  // A zero vertical resolution yields an empty 0 x 0 cell.
  f.resolutionY = 0;
  cell = kv::ComputeBookletCell(f);
  EXPECT_EQ(cell.width, 0);
  EXPECT_EQ(cell.height, 0);
}

}  // namespace
