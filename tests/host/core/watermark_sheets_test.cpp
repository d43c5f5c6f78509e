// Watermarks on every kind of sheet, measured in Ghostscript's pixels: on each page of an N-up
// sheet and on landscape pages the watermark is centred on its page, turned with it and sized
// with it; an italic style slants the text; a mirror image mirrors the whole page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sheet_checker.h"
#include "support/watermark_pixels.h"

namespace {

using sheets::Run;

// Ghostscript fills the watermark's pattern only when its step is a pixel or more: at 36 dpi the
// pattern of a 4-up cell comes out empty.
constexpr int kDpi = 72;

std::vector<sheets::Sheet> Printed(const std::string& name, const std::string& job,
                                   int dpi = kDpi) {
  return sheets::PrintedSheets(name, job, "", nullptr, dpi);
}

std::string Job(int orientation, const std::string& nup, int index, int pages, bool marked,
                const std::string& more = "") {
  const std::string watermark =
      marked ? R"("watermarkEnabled": 1, "watermarkText": "CONFIDENTIAL", "watermarkSize": 60,
                  "watermarkAngleMode": 1, "watermarkAngle": 30, "watermarkDensity": 8)"
             : R"("watermarkEnabled": 0)";
  return R"({"document": "Watermark", "datatype": "EMF", "devmode": {"dmPaperSize": 9,
      "dmOrientation": )" +
         std::to_string(orientation) + R"(}, "features": {"PagesPerSheet": ")" + nup +
         R"("}, "pageCount": )" + std::to_string(pages) +
         R"(, "pages": [{"lines": ["A line"]}], "private": {"pagesPerSheetIndex": )" +
         std::to_string(index) + ", " + watermark + more + "}}";
}

struct SheetCase {
  const char* name;
  int orientation;
  const char* nup;
  int index;
  sheets::Expected layout;  // the cells, and how the pages' text runs on the sheet
  double scale;             // of each page in its cell
  int dpi = kDpi;           // 9 and 16 up cells need more for their pattern
};

// Pages 1 to n, one a cell.
std::vector<int> Numbered(int n) {
  std::vector<int> pages;
  for (int p = 1; p <= n; ++p) pages.push_back(p);
  return pages;
}

// The watermark reads at 30 degrees on its page as the reader holds the page; the sheet shows
// it turned as the page is.
TEST(WatermarkSheets, EveryCellCarriesItsPagesWatermarkCentredTurnedAndSized) {
  const SheetCase cases[] = {
      {"1-up", 1, "1", 1, {Run::Right, 1, 1, {1}}, 1.0},
      {"2-up", 1, "2", 2, {Run::Up, 2, 1, {1, 2}}, 0.7067},
      {"4-up", 1, "4", 3, {Run::Right, 2, 2, {1, 2, 3, 4}}, 0.5},
      {"landscape", 2, "1", 1, {Run::Up, 1, 1, {1}}, 1.0},
      {"landscape 4-up", 2, "4", 3, {Run::Up, 2, 2, {1, 2, 3, 4}}, 0.5},
      {"9-up", 1, "9", 5, {Run::Right, 3, 3, Numbered(9)}, 1 / 3.0, 150},
      {"16-up", 1, "16", 6, {Run::Right, 4, 4, Numbered(16)}, 0.25, 150},
  };
  double oneUpLength = 0;
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int pages = static_cast<int>(c.layout.pages.size());
    const std::string name = std::string("wm_") + (c.orientation == 2 ? "l" : "p") + c.nup;
    const auto marked = Printed(name, Job(c.orientation, c.nup, c.index, pages, true), c.dpi);
    const auto plain =
        Printed(name + "_plain", Job(c.orientation, c.nup, c.index, pages, false), c.dpi);
    ASSERT_EQ(marked.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_TRUE(sheets::SheetShows(marked[0], c.layout));
    const double turned = 30 + 90 * static_cast<int>(c.layout.run);
    for (int cell = 0; cell < pages; ++cell) {
      const sheets::CellPixels r = sheets::CellRect(marked[0], c.layout, cell);
      const Blob b =
          Difference(marked[0].pixels, plain[0].pixels, {r.left, r.top, r.right, r.bottom});
      ASSERT_GT(b.count, 50) << "cell " << cell + 1;
      EXPECT_NEAR(b.cx, (r.left + r.right) / 2.0, (r.right - r.left) * 0.05) << "cell " << cell + 1;
      EXPECT_NEAR(b.cy, (r.top + r.bottom) / 2.0, (r.bottom - r.top) * 0.05) << "cell " << cell + 1;
      EXPECT_LT(AxisDistance(b.angle, turned), 4.0) << "cell " << cell + 1 << ": " << b.angle;
      if (c.scale == 1.0 && c.orientation == 1) oneUpLength = b.length;
      ASSERT_GT(oneUpLength, 0);
      // 60 points of text on the page: as long, relative to the page, in every cell.
      EXPECT_NEAR(b.length * kDpi / c.dpi / oneUpLength, c.scale, 0.08) << "cell " << cell + 1;
    }
  }
}

// A scaled page is drawn scaled from the middle of its top edge (portrait) or of its left edge
// (landscape); its watermark is centred on it at the page's scale.
TEST(WatermarkSheets, ScaledPagesCarryTheirWatermarkScaledOnThePage) {
  const std::string scaled = R"(, "pageScaleFactor": 0.5)";
  const auto oneUp = Printed("wm_scale_ref", Job(1, "1", 1, 1, true));
  const auto oneUpPlain = Printed("wm_scale_ref_plain", Job(1, "1", 1, 1, false));
  ASSERT_EQ(oneUp.size(), 1u);
  ASSERT_EQ(oneUpPlain.size(), 1u);
  const double full = Difference(oneUp[0].pixels, oneUpPlain[0].pixels).length;
  ASSERT_GT(full, 0);
  for (int orientation : {1, 2}) {
    SCOPED_TRACE(orientation == 1 ? "portrait" : "landscape");
    const std::string name = "wm_scale_" + std::to_string(orientation);
    const auto marked = Printed(name, Job(orientation, "1", 1, 1, true, scaled));
    const auto plain = Printed(name + "_plain", Job(orientation, "1", 1, 1, false, scaled));
    ASSERT_EQ(marked.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    const RgbPage& px = marked[0].pixels;
    const Blob b = Difference(px, plain[0].pixels);
    ASSERT_GT(b.count, 200);
    EXPECT_NEAR(b.length / full, 0.5, 0.05);
    EXPECT_NEAR(b.cx, px.width / 2.0, px.width * 0.03);
    // The page's centre: a quarter of the sheet from its top (portrait) or its bottom.
    EXPECT_NEAR(b.cy, orientation == 1 ? px.height / 4.0 : px.height * 3 / 4.0, px.height * 0.03);
    // The page itself is there: its frame spans half the sheet's width or height.
    const sheets::Extent ink =
        sheets::CellInk(plain[0], {orientation == 1 ? Run::Right : Run::Up, 1, 1, {1}}, 0);
    EXPECT_NEAR(ink.width, 0.5, 0.05);
    EXPECT_NEAR(ink.height, 0.5, 0.05);
  }
}

TEST(WatermarkSheets, ItalicStyleSlantsTheText) {
  const auto upright = Printed("wm_upright", Job(1, "1", 1, 1, true));
  const auto italic = Printed("wm_italic", Job(1, "1", 1, 1, true, R"(, "watermarkFontStyle": 2)"));
  const auto plain = Printed("wm_upright_plain", Job(1, "1", 1, 1, false));
  ASSERT_EQ(upright.size(), 1u);
  ASSERT_EQ(italic.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  const Blob straight = Difference(upright[0].pixels, plain[0].pixels);
  const Blob slanted = Difference(italic[0].pixels, plain[0].pixels);
  ASSERT_GT(straight.count, 500);
  // The same text in the same place and direction, but its letters lean: a good part of the
  // pixels differ.
  EXPECT_NEAR(slanted.cx, straight.cx, upright[0].pixels.width * 0.02);
  EXPECT_NEAR(slanted.cy, straight.cy, upright[0].pixels.width * 0.02);
  EXPECT_LT(AxisDistance(slanted.angle, 30), 6.0) << slanted.angle;
  EXPECT_GT(Difference(italic[0].pixels, upright[0].pixels).count, straight.count / 4);
}

TEST(WatermarkSheets, MirrorImageMirrorsThePageAndItsWatermark) {
  const std::string mirror = R"(, "mirrorImage": 1)";
  const auto marked = Printed("wm_mirror", Job(1, "1", 1, 1, true, mirror));
  const auto plain = Printed("wm_mirror_plain", Job(1, "1", 1, 1, false, mirror));
  ASSERT_EQ(marked.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  // The page's text runs right to left from the sheet's top right corner.
  ASSERT_EQ(marked[0].marks.size(), 1u);
  EXPECT_EQ(marked[0].marks[0].run, Run::Left);
  EXPECT_GT(marked[0].marks[0].x, marked[0].widthPt / 2);
  EXPECT_LT(marked[0].marks[0].y, marked[0].heightPt / 4);
  const Blob b = Difference(marked[0].pixels, plain[0].pixels);
  ASSERT_GT(b.count, 500);
  EXPECT_LT(AxisDistance(b.angle, 150), 3.0) << b.angle;
  EXPECT_NEAR(b.cx, marked[0].pixels.width / 2.0, marked[0].pixels.width * 0.05);
}

}  // namespace
