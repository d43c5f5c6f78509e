// A document's own names keep their meaning on its pages: a prolog that defines F, T, S, d, !, $
// and : (names the core's procedure set has too) draws exactly what the same document written
// with plain operators draws, on 1-up and N-up jobs, with and without a watermark, while the
// core's page setup and the plug-in's fragments (frames, the watermark) still find the core's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "support/sheet_checker.h"
#include "support/temp_path.h"
#include "support/watermark_pixels.h"

namespace {

using sheets::Run;

constexpr int kDpi = 40;  // the watermark's halftone pattern needs more than 20

std::string WriteDocument(const std::string& name, const std::string& text) {
  const std::string path = UniqueTempPath("names_" + name + ".ps");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Three pages, each "Page N" in 36-point blue Courier-Bold at (100, 600) and a second line at
// (100, 560). Page 2 leaves an operand and a dictionary begun, which its end must clear.
std::string NamedDocument() {
  std::string doc =
      "%!PS-Adobe-3.0\n%%Pages: 3\n%%BoundingBox: 0 0 595 842\n%%EndComments\n%%BeginProlog\n"
      "/F {/Courier-Bold findfont exch scalefont setfont} def\n"
      "/! {2 mul} def\n"
      "/: {18 !} def\n"
      "/$ {0 0 0.6 setrgbcolor} def\n"
      "/d {100 exch} def\n"
      "/S {moveto show} def\n"
      "/T {560 d S} def\n"
      "%%EndProlog\n";
  for (int n = 1; n <= 3; ++n) {
    const std::string p = std::to_string(n);
    doc += "%%Page: " + p + " " + p + "\n$ : F (Page " + p + ") 600 d S (in its own font) T\n";
    if (n == 2) doc += "(left over) 10 dict begin\n";
    doc += "showpage\n";
  }
  return doc + "%%EOF\n";
}

// The same pages with the operators spelt out.
std::string PlainDocument() {
  std::string doc =
      "%!PS-Adobe-3.0\n%%Pages: 3\n%%BoundingBox: 0 0 595 842\n%%EndComments\n"
      "%%BeginProlog\n%%EndProlog\n";
  for (int n = 1; n <= 3; ++n) {
    const std::string p = std::to_string(n);
    doc += "%%Page: " + p + " " + p +
           "\n/Courier-Bold findfont 36 scalefont setfont 0 0 0.6 setrgbcolor\n(Page " + p +
           ") 100 600 moveto show (in its own font) 100 560 moveto show showpage\n";
  }
  return doc + "%%EOF\n";
}

std::string Job(bool twoUp, bool watermark) {
  std::string fields =
      twoUp ? R"("pagesPerSheetIndex": 2, "nupPageBorders": 1)" : R"("pagesPerSheetIndex": 1)";
  fields += watermark ? R"(, "watermarkEnabled": 1, "watermarkText": "CONFIDENTIAL",
                        "watermarkSize": 60, "watermarkAngleMode": 1, "watermarkAngle": 30,
                        "watermarkDensity": 8)"
                      : R"(, "watermarkEnabled": 0)";
  return R"({"devmode": {"dmPaperSize": 9}, "features": {"PagesPerSheet": ")" +
         std::string(twoUp ? "2" : "1") + R"("}, "private": {)" + fields + "}}";
}

long DifferentPixels(const RgbPage& a, const RgbPage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  return Difference(a, b).count;
}

TEST(DocumentNames, TheDocumentsOwnNamesDrawItsPagesOnEveryKindOfSheet) {
  const std::string named = WriteDocument("named", NamedDocument());
  const std::string plain = WriteDocument("plain", PlainDocument());
  struct Case {
    const char* name;
    bool twoUp, watermark;
    std::vector<sheets::Expected> layout;
  };
  const Case cases[] = {
      {"1-up",
       false,
       false,
       {{Run::Right, 1, 1, {1}}, {Run::Right, 1, 1, {2}}, {Run::Right, 1, 1, {3}}}},
      {"1-up watermark",
       false,
       true,
       {{Run::Right, 1, 1, {1}}, {Run::Right, 1, 1, {2}}, {Run::Right, 1, 1, {3}}}},
      {"2-up", true, false, {{Run::Up, 2, 1, {1, 2}}, {Run::Up, 2, 1, {3}}}},
      {"2-up watermark", true, true, {{Run::Up, 2, 1, {1, 2}}, {Run::Up, 2, 1, {3}}}},
  };
  std::vector<std::vector<sheets::Sheet>> unmarked(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::string(c.twoUp ? "2" : "1") + (c.watermark ? "w" : "");
    std::string log;
    const auto got = sheets::PrintedSheets("named_" + tag, Job(c.twoUp, c.watermark),
                                           "--document " + named, &log, kDpi);
    const auto want = sheets::PrintedSheets("plain_" + tag, Job(c.twoUp, c.watermark),
                                            "--document " + plain, nullptr, kDpi);
    ASSERT_EQ(got.size(), c.layout.size()) << log;
    ASSERT_EQ(want.size(), c.layout.size());
    for (size_t s = 0; s < got.size(); ++s) {
      SCOPED_TRACE("sheet " + std::to_string(s + 1));
      EXPECT_TRUE(sheets::SheetShows(got[s], c.layout[s]));
      ASSERT_EQ(got[s].marks.size(), want[s].marks.size());
      for (size_t m = 0; m < got[s].marks.size(); ++m) {
        // The document's font at the document's place, not the core's page font.
        EXPECT_EQ(got[s].marks[m].font, "Courier-Bold");
        EXPECT_NEAR(got[s].marks[m].x, want[s].marks[m].x, 0.5);
        EXPECT_NEAR(got[s].marks[m].y, want[s].marks[m].y, 0.5);
      }
      // Both lines, the colour, the frames and the watermark: the same pixels.
      EXPECT_EQ(DifferentPixels(got[s].pixels, want[s].pixels), 0);
    }
    if (!c.twoUp) {
      // "Page 1" starts 100 points from the left, 600 from the bottom of A4.
      ASSERT_FALSE(got[0].marks.empty());
      EXPECT_NEAR(got[0].marks[0].x, 100, 1);
      EXPECT_NEAR(got[0].marks[0].y, 841.89 - 600, 1);
    } else {
      // The plug-in's frame (/framenup T d) is drawn round each page: it spans the cell.
      for (int cell = 0; cell < 2; ++cell)
        EXPECT_GT(sheets::CellInk(got[0], c.layout[0], cell).height, 0.95) << "cell " << cell + 1;
    }
    auto& reference = unmarked[c.twoUp ? 1 : 0];
    if (!c.watermark) {
      reference = got;
    } else {
      // The plug-in's watermark, drawn with the core's names, is on every sheet.
      ASSERT_EQ(reference.size(), got.size());
      for (size_t s = 0; s < got.size(); ++s)
        EXPECT_GT(DifferentPixels(got[s].pixels, reference[s].pixels), 100) << "sheet " << s + 1;
    }
  }
}

}  // namespace
