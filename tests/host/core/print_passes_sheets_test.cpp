// The print processor's passes as they come out of Ghostscript: booklet sheet sides read with
// the sheet turned a quarter clockwise, each page filling its half, and the watermark in both
// halves; manual duplex sheets with only the first pass upside down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"

namespace {

using nlohmann::json;

std::string TempPath(const std::string& name) {
  return UniqueTempPath("passes_" + name);
}

// A DSC document of `pages` A4 pages, each saying "Page N" near its top left in a frame.
std::string NumberedDocument(int pages) {
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) +
                    "\n%%BoundingBox: 0 0 595 842\n%%EndComments\n%%BeginProlog\n"
                    "/KDFont {/Helvetica findfont 40 scalefont setfont} def\n%%EndProlog\n";
  for (int n = 1; n <= pages; ++n) {
    const std::string p = std::to_string(n);
    doc += "%%Page: " + p + " " + p + "\nKDFont 72 700 moveto (Page " + p +
           ") show 40 40 515 762 rectstroke showpage\n";
  }
  return doc + "%%EOF\n";
}

// Prints an EMF job of `pages` pages (or of `document`'s) and renders its sheets.
std::vector<sheets::Sheet> PrintSheets(const std::string& name, int pages, const json& priv,
                                       const json& extra = {}, const std::string& document = {}) {
  json job = {{"datatype", "EMF"},
              {"machine", "\\\\WS-JDOE"},
              {"private", priv},
              {"pages", {{{"lines", {"Text"}}}}}};
  if (pages) job["pageCount"] = pages;
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) job[k] = v;
  const std::string jobFile = TempPath(name + ".json");
  std::ofstream(jobFile) << job.dump();
  const std::string out = TempPath(name + ".prn");
  std::string args = "print --job " + jobFile + " -o " + out;
  if (!document.empty()) {
    const std::string doc = TempPath(name + "_document.ps");
    std::ofstream(doc) << document;
    args += " --document " + doc;
  }
  const CommandRun run = Kvrend(args);
  EXPECT_EQ(run.status, 0) << run.out;
  std::ifstream in(out, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string spool = s.str();
  const size_t start = spool.find("%!PS");
  const std::string ps = TempPath(name + ".ps");
  std::ofstream(ps, std::ios::binary) << (start == std::string::npos ? "" : spool.substr(start));
  return sheets::RenderSheets(ps, TempPath(name + "_"));
}

TEST(PrintPassesSheets, BookletSidesReadInBookletOrder) {
  // Each side as the reader holds it, the sheet turned a quarter clockwise: left half, right
  // half; 0 is a blank page.
  const struct {
    int booklet, pages;
    std::vector<std::vector<int>> sides;
  } cases[] = {
      {1, 8, {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
      {1, 5, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
      {2, 8, {{1, 8}, {7, 2}, {3, 6}, {5, 4}}},
      {2, 5, {{1, 0}, {0, 2}, {3, 0}, {5, 4}}},
  };
  for (const auto& c : cases) {
    const std::string name = "booklet" + std::to_string(c.booklet) + "_" + std::to_string(c.pages);
    const auto sheets = PrintSheets(name, c.pages, {{"booklet", c.booklet}});
    ASSERT_EQ(sheets.size(), c.sides.size()) << name;
    for (size_t i = 0; i < sheets.size(); ++i) {
      const sheets::Expected e{sheets::Run::Up, 2, 1, c.sides[i]};
      EXPECT_TRUE(sheets::SheetShows(sheets[i], e)) << name << " side " << i + 1;
      // The sheet is the job's portrait A4, and each page's frame fills its half.
      EXPECT_LT(sheets[i].widthPt, sheets[i].heightPt);
      for (int cell = 0; cell < 2; ++cell) {
        if (!c.sides[i][cell]) continue;
        const sheets::Extent ink = sheets::CellInk(sheets[i], e, cell);
        EXPECT_GT(ink.width, 0.9) << name << " side " << i + 1 << " cell " << cell + 1;
        EXPECT_GT(ink.height, 0.9) << name << " side " << i + 1 << " cell " << cell + 1;
      }
    }
  }
}

TEST(PrintPassesSheets, ManualDuplexTurnsOnlyTheFirstPass) {
  const auto sheets =
      PrintSheets("duplex5", 5, {{"manualDuplex", 1}}, {{"features", {{"ManualDuplex", "TRUE"}}}});
  ASSERT_EQ(sheets.size(), 6u);
  // The backs first, upside down, the last sheet's back blank; then the fronts upright.
  const sheets::Expected expected[] = {
      {sheets::Run::Left, 1, 1, {2}},  {sheets::Run::Left, 1, 1, {4}},
      {sheets::Run::Left, 1, 1, {0}},  {sheets::Run::Right, 1, 1, {1}},
      {sheets::Run::Right, 1, 1, {3}}, {sheets::Run::Right, 1, 1, {5}},
  };
  for (size_t i = 0; i < 6; ++i)
    EXPECT_TRUE(sheets::SheetShows(sheets[i], expected[i])) << "sheet " << i + 1;
}

TEST(PrintPassesSheets, DocumentsTakeThePassesToo) {
  // A document is spooled as EMF: the print processor holds its pages and plays them in order.
  const std::string document = NumberedDocument(5);
  auto sheets = PrintSheets("doc_booklet", 0, {{"booklet", 1}}, {}, document);
  ASSERT_EQ(sheets.size(), 4u);
  const std::vector<std::vector<int>> sides = {{0, 1}, {2, 0}, {0, 3}, {4, 5}};
  for (size_t i = 0; i < 4; ++i) {
    const sheets::Expected e{sheets::Run::Up, 2, 1, sides[i]};
    EXPECT_TRUE(sheets::SheetShows(sheets[i], e)) << "side " << i + 1;
    for (int cell = 0; cell < 2; ++cell) {
      if (sides[i][cell]) {
        EXPECT_GT(sheets::CellInk(sheets[i], e, cell).height, 0.8) << i;
      }
    }
  }
  sheets = PrintSheets("doc_duplex", 0, {{"manualDuplex", 1}},
                       {{"features", {{"ManualDuplex", "TRUE"}}}}, document);
  ASSERT_EQ(sheets.size(), 6u);
  const sheets::Expected expected[] = {
      {sheets::Run::Left, 1, 1, {2}},  {sheets::Run::Left, 1, 1, {4}},
      {sheets::Run::Left, 1, 1, {0}},  {sheets::Run::Right, 1, 1, {1}},
      {sheets::Run::Right, 1, 1, {3}}, {sheets::Run::Right, 1, 1, {5}},
  };
  for (size_t i = 0; i < 6; ++i)
    EXPECT_TRUE(sheets::SheetShows(sheets[i], expected[i])) << "sheet " << i + 1;
}

// Where two sheets' pixels differ: the count, centre and axis of each half's difference.
struct HalfBlob {
  long count = 0;
  double cx = 0, cy = 0, angle = 0;  // pixels (y down); degrees counter-clockwise, y up
};
HalfBlob Difference(const RgbPage& a, const RgbPage& b, bool upper) {
  HalfBlob blob;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  const int from = upper ? 0 : a.height / 2, to = upper ? a.height / 2 : a.height;
  for (int y = from; y < to && a.height == b.height && a.width == b.width; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned char *p = a.At(x, y), *q = b.At(x, y);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
      ++blob.count;
      sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
    }
  if (!blob.count) return blob;
  const double n = double(blob.count);
  blob.cx = sx / n, blob.cy = sy / n;
  const double mxx = sxx / n - blob.cx * blob.cx, myy = syy / n - blob.cy * blob.cy,
               mxy = sxy / n - blob.cx * blob.cy;
  blob.angle = -0.5 * std::atan2(2 * mxy, mxx - myy) * 180.0 / 3.14159265358979;
  return blob;
}

double AxisDistance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

TEST(PrintPassesSheets, BookletWatermarkInEachHalfThatHoldsAPage) {
  const json marked = {
      {"booklet", 1},         {"watermarkEnabled", 1},   {"watermarkText", "CONFIDENTIAL"},
      {"watermarkSize", 60},  {"watermarkAngleMode", 1}, {"watermarkAngle", 30},
      {"watermarkDensity", 8}};
  const json plain = {{"booklet", 1}, {"watermarkEnabled", 0}};
  const auto with = PrintSheets("wm_booklet5", 5, marked);
  const auto without = PrintSheets("wm_booklet5_plain", 5, plain);
  ASSERT_EQ(with.size(), 4u);
  ASSERT_EQ(without.size(), 4u);
  // The same watermark on a whole page, to size the halves' against.
  json single = marked, singlePlain = plain;
  single.erase("booklet");
  singlePlain.erase("booklet");
  const auto page = PrintSheets("wm_page", 1, single);
  const auto pagePlain = PrintSheets("wm_page_plain", 1, singlePlain);
  ASSERT_EQ(page.size(), 1u);
  ASSERT_EQ(pagePlain.size(), 1u);
  const long whole = Difference(page[0].pixels, pagePlain[0].pixels, true).count +
                     Difference(page[0].pixels, pagePlain[0].pixels, false).count;
  ASSERT_GT(whole, 500);
  // Sides of a five-page booklet: upper half (the right-hand page) and lower half.
  const bool holds[4][2] = {{true, false}, {false, true}, {true, false}, {true, true}};
  for (size_t i = 0; i < 4; ++i) {
    const RgbPage& p = with[i].pixels;
    for (int half = 0; half < 2; ++half) {
      const HalfBlob b = Difference(p, without[i].pixels, half == 0);
      if (!holds[i][half]) {
        EXPECT_EQ(b.count, 0) << "side " << i + 1 << " half " << half + 1 << ": a blank page";
        continue;
      }
      ASSERT_GT(b.count, 200) << "side " << i + 1 << " half " << half + 1;
      // Centred in its half, at 30 degrees as the reader holds the sheet (120 on the sheet).
      EXPECT_NEAR(b.cx, p.width / 2.0, p.width * 0.05) << "side " << i + 1;
      EXPECT_NEAR(b.cy, p.height * (half == 0 ? 0.25 : 0.75), p.height * 0.05) << "side " << i + 1;
      EXPECT_LT(AxisDistance(b.angle, 120), 3.0) << "side " << i + 1 << ": " << b.angle;
      // The text is scaled for the half (0.62 of its size, so about 0.4 of its ink).
      EXPECT_NEAR(double(b.count) / whole, 0.39, 0.1) << "side " << i + 1;
    }
  }
}

}  // namespace
