/*
 * Tests the watermark PostScript procset writers and the pattern tables behind them. Each composer
 * appends one piece of procset text to a TextBuffer of kWatermarkProcsetBytes. Piece A defines the
 * size, colour and angle procedures and opens VXWatermarklast; piece B builds the tiling pattern
 * VXWMPattern; piece C positions, clips and shows the text and, for booklets, defines the two cell
 * procedures. Comparisons are on exact text or on fragments, so spacing, blank lines and CR LF
 * line ends are all part of what is checked.
 */
#include "decoration/watermark_procset.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>

#include "decoration/watermark_patterns.h"

namespace {

using kv::PatternFamily;
using kv::ResolutionClass;
using kv::WatermarkFacts;

// Same portrait Letter sheet at 600 dpi as in the geometry tests, so the sizes and angles written
// here match the values computed there.
WatermarkFacts Letter() {
  WatermarkFacts f;
  f.pageWidth = 5100;
  f.pageHeight = 6600;
  f.areaWidth = 5100;
  f.areaHeight = 6600;
  return f;
}

// Each helper renders one piece into a fresh buffer and copies the text into a std::string before
// the buffer goes out of scope.
std::string PieceA(const WatermarkFacts& f) {
  kv::TextBuffer<kv::kWatermarkProcsetBytes> t;
  kv::ComposeWatermarkPieceA(f, t);
  return std::string(t.View());
}
std::string PieceB(const WatermarkFacts& f) {
  kv::TextBuffer<kv::kWatermarkProcsetBytes> t;
  kv::ComposeWatermarkPieceB(f, t);
  return std::string(t.View());
}
std::string PieceC(const WatermarkFacts& f) {
  kv::TextBuffer<kv::kWatermarkProcsetBytes> t;
  kv::ComposeWatermarkPieceC(f, t);
  return std::string(t.View());
}

TEST(WatermarkPatterns, RowsByFamilyLevelSheetAndResolution) {
  const auto mono = PatternFamily::Monochrome, colour = PatternFamily::Colour,
             ints = PatternFamily::IntegerSpace;
  const auto r300 = ResolutionClass::Dpi300, r600 = ResolutionClass::Dpi600,
             other = ResolutionClass::Other;
  struct Case {
    PatternFamily family;
    uint32_t level, pages;
    ResolutionClass resolution;
    // Rows cover each family at several levels, several pages-per-sheet counts and all three
    // resolution classes. For example, monochrome level 0 at one page per sheet gives pattern 1
    // with step "2" at 300 dpi, but pattern 11 with step "1" at 600 dpi. Level 9 of the colour and
    // integer families both fall to pattern 3.
    int id;
    const char* step;
  } cases[] = {
      {mono, 0, 1, r300, 1, "2"},      {mono, 0, 1, r600, 11, "1"},
      {mono, 0, 1, other, 1, "1"},     {mono, 0, 6, r300, 1, "2.5"},
      {mono, 0, 16, r600, 2, "3.6"},   {mono, 4, 4, r300, 4, "1.75"},
      {mono, 4, 4, r600, 15, "1.65"},  {mono, 4, 4, other, 6, "1.65"},
      {mono, 6, 9, r600, 10, "2.5"},   {mono, 7, 2, r600, 8, "2"},
      {mono, 8, 16, r300, 10, "2"},    {mono, 12, 2, r600, 10, "2"},
      {mono, 2, 3, r600, 5, "2"},  // 3 per sheet is no column: counts as 1
      {colour, 0, 1, r600, 1, "1"},    {colour, 0, 16, r600, 2, "3.6"},
      {colour, 1, 16, r300, 4, "3.5"}, {colour, 2, 16, r600, 5, "1"},
      {colour, 8, 4, r600, 10, "1"},   {colour, 9, 4, r600, 3, "1"},
      {ints, 0, 16, r300, 21, "2"},    {ints, 0, 16, r600, 22, "2"},
      {ints, 3, 6, r300, 30, "2"},     {ints, 6, 16, r600, 37, "2"},
      {ints, 8, 9, r600, 38, "2"},     {ints, 9, 9, r600, 3, "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::WatermarkPatternId(c.family, c.level, c.pages, c.resolution), c.id)
        << static_cast<int>(c.family) << " level " << c.level << " pages " << c.pages;
    EXPECT_EQ(kv::WatermarkStepValue(c.family, c.level, c.pages, c.resolution), c.step)
        << static_cast<int>(c.family) << " level " << c.level << " pages " << c.pages;
  }
}

TEST(WatermarkPatterns, EveryPatternIsFourRowsOfEightHexBytes) {
  // A row is exactly eight lowercase two-digit hex bytes separated by single spaces, with no
  // trailing space.
  const std::regex row("([0-9a-f]{2} ){7}[0-9a-f]{2}");
  for (int id = 1; id <= kv::kPatternCount; ++id) {
    for (auto r : kv::PatternById(id).rows)
      EXPECT_TRUE(std::regex_match(std::string(r), row)) << id << ": " << r;
  }
  // Two fourth rows are spot-checked by content, beyond their format.
  EXPECT_EQ(kv::PatternById(10).rows[3], "00 00 00 00 00 00 00 00");
  EXPECT_EQ(kv::PatternById(38).rows[3], "04 04 00 00 00 00 00 06");
}

TEST(WatermarkProcset, DefaultPieceA) {
  // The defaults write size 80, gray 0.0 and the angles 53 and 143 from the geometry tables. The
  // last procedure is left open after gsave and initgraphics for the placement line to continue.
  EXPECT_EQ(PieceA(Letter()),
            "/VXDrawWaterMarkFirst {\r\n/VXWMSize 80 def\r\n"
            "/WaterMarkColor {0.0 setgray} bind def\r\n} def\r\n"
            "/VXWMAngleForPortrait { \r\n/VXWMAngle 53 def\r\n} def\r\n"
            "/VXWMAngleForLandscape {\r\n/VXWMAngle 143 def\r\n} def\r\n"
            "/VXWatermarklast { \r\ngsave\r\ninitgraphics \r\n");
}

TEST(WatermarkProcset, BookletMirroredRotatedPieceA) {
  WatermarkFacts f = Letter();
  f.booklet = 1;
  f.mirrorImage = 1;
  f.firstHalfRotate = true;
  f.pagesPerSheetIndex = 2;
  const std::string a = PieceA(f);
  // rfind with a start position of 0 can only match at the very start, so this checks a prefix:
  // the current matrix is saved into WMMatrix before anything else is defined.
  EXPECT_EQ(a.rfind("/WMMatrix [ 0 0 0 0 0 0 ] currentmatrix def\r\n/VXDrawWaterMarkFirst", 0), 0u);
  // Instead of initgraphics, the booklet rotated mirrored form restores WMMatrix, rotates 180
  // degrees, translates by the page size and then concatenates a horizontal mirror matrix.
  EXPECT_NE(a.find("gsave\r\nWMMatrix setmatrix \r\n180 neg rotate currentpagedevice /PageSize get "
                   "aload pop pop neg 0 translate\r\n 0 currentpagedevice /PageSize get aload pop "
                   "exch pop neg translate\r\n[ -1 0 0 1 -1 0 ] concat \r\n"),
            std::string::npos);
  EXPECT_EQ(a.find("initgraphics"), std::string::npos);
}

TEST(WatermarkProcset, ColouredWatermark) {
  WatermarkFacts f = Letter();
  f.colorChoice = 1;
  f.colorCapability = 2;
  f.dmColor = 2;
  // A coloured watermark sets its colour with setrgbcolor in piece A.
  EXPECT_NE(PieceA(f).find("/WaterMarkColor {1.00 0.00 0.00 setrgbcolor} bind def\r\n"),
            std::string::npos);
  // Piece C passes the RGB components to setpattern in two places, which differ only by a trailing
  // space.
  const std::string c = PieceC(f);
  EXPECT_NE(c.find("WaterMarkColor\r\n1.00 0.00 0.00 VXWMPattern setpattern\r\n"),
            std::string::npos);
  EXPECT_NE(c.find("WaterMarkColor\r\n1.00 0.00 0.00 VXWMPattern setpattern \r\n"),
            std::string::npos);
  // A gray job writes gray text in piece A, yet piece B's step of 1 differs from the step of 2 in
  // the monochrome default checked in PatternPiece.
  f.dmColor = 1;  // gray text, still the colour pattern family
  EXPECT_NE(PieceA(f).find("/WaterMarkColor {0.0 setgray} bind def"), std::string::npos);
  EXPECT_NE(PieceB(f).find("/XStep 1 /YStep 1\r\n"), std::string::npos);
}

TEST(WatermarkProcset, PatternPiece) {
  WatermarkFacts f = Letter();
  // PaintType 2 makes an uncoloured pattern whose colour is supplied at setpattern time. The 16 x
  // 16 one-bit image is drawn by imagemask from the four hex rows, scaled by the step of 2.
  EXPECT_EQ(PieceB(f),
            "<</PaintType 2 /PatternType 1 /TilingType 1 \r\n/BBox[0 0 16 16]\r\n"
            "/XStep 2 /YStep 2\r\n/PaintProc { pop \r\n2 2 scale \r\n"
            "16 16 false [16 0 0 -16 0 16]\r\n{<\r\n"
            "f9 f9 ff ff ff ff 9f 9f\r\n9f 9f bf ff ff ff f9 f9\r\n"
            "f9 f9 ff ff ff ff 9f 9f\r\n9f 9f bf bf ff ff f9 f9\r\n>}\r\nimagemask}\r\n>>\r\n"
            "matrix\r\nmakepattern \r\n/VXWMPattern exch def\r\n");
  // Integer pattern space at nine pages per sheet, with the first half rotated, changes three
  // places: a blank line after the step, a 14-unit image matrix instead of 16, and a pattern
  // matrix rotated 180 degrees.
  f.integerPatternSpace = 1;
  f.pagesPerSheet = 9;
  f.effectivePagesPerSheet = 9;
  f.firstHalfRotate = true;
  const std::string b = PieceB(f);
  EXPECT_NE(b.find("/XStep 2 /YStep 2\r\n\r\n/PaintProc"), std::string::npos);
  EXPECT_NE(b.find("16 16 false [14 0 0 -14 0 14]\r\n"), std::string::npos);
  EXPECT_NE(b.find("180 neg matrix rotate\r\nmakepattern"), std::string::npos);
}

TEST(WatermarkProcset, PatternOnFirstInvokedPageOrEveryFirstPageOnlyPage) {
  WatermarkFacts f;
  // With no watermarked page counted yet the pattern is due. Once a page is counted, it is due
  // only if the second argument is false or firstPageOnly is set.
  EXPECT_TRUE(kv::WatermarkPatternDue(f, false));
  f.watermarkPageCount = 1;
  EXPECT_FALSE(kv::WatermarkPatternDue(f, true));
  EXPECT_TRUE(kv::WatermarkPatternDue(f, false));  // no invocation ran it yet
  f.firstPageOnly = 1;
  EXPECT_TRUE(kv::WatermarkPatternDue(f, true));
}

TEST(WatermarkProcset, ScaledPageAndShear) {
  WatermarkFacts f = Letter();
  f.pageScaleFactor = 1.5f;
  f.fontStyle = 2;
  // A 1.5 page scale raises the written size from 80 to 120.
  EXPECT_NE(PieceA(f).find("/VXWMSize 120 def"), std::string::npos);
  const std::string c = PieceC(f);
  // The scaled form multiplies the page size by the scale factors before halving it, translates,
  // and clips to the scaled page rectangle before rotating.
  EXPECT_EQ(c.rfind("currentpagedevice /PageSize get aload pop 1.500000 mul exch 1.000000 mul exch "
                    "2 div exch 2 div exch \r\n\r\n"
                    "currentpagedevice /PageSize get aload pop exch pop exch sub translate\r\n"
                    "currentpagedevice /PageSize get aload pop 1.500000 mul exch 1.500000 mul "
                    "exch 2 div neg exch 2 div neg exch \r\n"
                    "currentpagedevice /PageSize get aload pop 1.500000 mul exch 1.500000 mul "
                    "exch rectclip \r\nVXWMAngle rotate",
                    0),
            0u);
  // The shear follows the scaled size: 120 x 0.34.
  EXPECT_NE(c.find("/vxfinalshear { vxshear 0 eq {0}{ 40.799999}ifelse} def\r\n"),
            std::string::npos);
  f = Letter();
  f.fontStyle = 2;
  // At the unscaled size, 80 x 0.34 = 27.2 prints as 27.200001; a fontStyle of 0 gives a shear of
  // 0.
  EXPECT_NE(PieceC(f).find("{0}{ 27.200001}ifelse} def"), std::string::npos);
  f.fontStyle = 0;
  EXPECT_NE(PieceC(f).find("{0}{ 0.000000}ifelse} def"), std::string::npos);
}

TEST(WatermarkProcset, PlainAndMirroredCentre) {
  WatermarkFacts f = Letter();
  // The plain form translates to the page centre, rotates by VXWMAngle and then defines printbuff.
  EXPECT_EQ(PieceC(f).rfind("currentpagedevice /PageSize get aload pop 2 div exch 2 div exch "
                            "translate\r\nVXWMAngle rotate \r\n/printbuff (VXWMText000) def\r\n",
                            0),
            0u);
  f.mirrorImage = 1;
  // Mirroring negates the horizontal half of the centre translation.
  EXPECT_EQ(PieceC(f).rfind("currentpagedevice /PageSize get aload pop 2 div exch neg 2 div exch "
                            "translate\r\n",
                            0),
            0u);
  // Non-finite scale factors count as 1.0: the plain variant, no "nan" anywhere.
  f.pageScaleFactor = std::numeric_limits<float>::quiet_NaN();
  // All three pieces are joined so that no non-finite value can leak into any of them as text.
  const std::string all = PieceA(f) + PieceB(f) + PieceC(f);
  EXPECT_EQ(all.find("nan"), std::string::npos);
  EXPECT_EQ(all.find("inf"), std::string::npos);
  // No "mul exch" means the scaled centring was not chosen.
  EXPECT_EQ(PieceC(f).find("mul exch"), std::string::npos);
}

TEST(WatermarkProcset, BookletCellsAndBackSideSwap) {
  WatermarkFacts f = Letter();
  f.booklet = 1;
  f.areaHeight = 3300;
  const std::string c = PieceC(f);
  // The booklet cells reuse ComputeBookletCell's 526 x 340. Position1 translates above the page
  // centre by adding a quarter of the height, Position2 to a quarter of the height, and both clip
  // half a cell's height.
  EXPECT_EQ(c.rfind("} def \r\n/VxwatermarkPosition1 { \r\n"
                    "currentpagedevice /PageSize get aload pop 2 div exch 2 div exch dup 2 div add "
                    "translate\r\n"
                    " [ 526 340 ] aload pop exch 2 div neg exch 2 div 2 div neg \r\n"
                    " [ 526 340 ] aload pop 2 div rectclip \r\n} def \r\n"
                    "/VxwatermarkPosition2 { \r\n"
                    "currentpagedevice /PageSize get aload pop exch 2 div exch 2 div 2 div "
                    "translate\r\n"
                    " [ 526 340 ] aload pop exch 2 div neg exch 2 div 2 div neg \r\n"
                    " [ 526 340 ] aload pop 2 div rectclip\r\n} def \r\n"
                    "/Vxwatermarkshow { VXWMAngle rotate \r\n",
                    0),
            0u);
  // The last 17 characters close piece C: "grestore", CR LF, "} def", CR LF.
  EXPECT_EQ(c.substr(c.size() - 17), "grestore\r\n} def\r\n");
  // A duplex back side with secondOrientation 0 defines Position2 before Position1;
  // secondOrientation 1 keeps the usual order.
  f.dmDuplex = 2;
  f.watermarkPageCount = 1;
  f.secondOrientation = 0;
  const std::string back = PieceC(f);
  EXPECT_LT(back.find("/VxwatermarkPosition2 {"), back.find("/VxwatermarkPosition1 {"));
  f.secondOrientation = 1;
  const std::string kept = PieceC(f);
  EXPECT_LT(kept.find("/VxwatermarkPosition1 {"), kept.find("/VxwatermarkPosition2 {"));
}

TEST(WatermarkProcset, DrawingTextKeepsItsSpelling) {
  const std::string c = PieceC(Letter());
  // The procedure text is matched exactly, spelling included, because the names defined here are
  // what the later code calls.
  EXPECT_NE(c.find("/Xdisplacment 0 def\r\nvxcount{\r\n"), std::string::npos);
  EXPECT_NE(c.find(" {F /VXnewID 0 /0 false vxmakesetfont }ifelse}{pop vxsetfont}ifelse \r\n"
                   "currentpoint moveto \r\nWaterMarkColor\r\n0.0 VXWMPattern setpattern \r\n"),
            std::string::npos);
  EXPECT_NE(c.find("stringwidth 2 div neg exch 2 div neg exch VXWMSize .25 mul sub \r\n"
                   "exch pop Xdisplacment 2 div neg exch moveto\r\nWaterMarkColor\r\n"
                   "0.0 VXWMPattern setpattern\r\nprintbuff cvn cvx exec  currentdict"),
            std::string::npos);
  // Piece C must leave at least one byte spare in the procset buffer.
  EXPECT_LT(c.size(), kv::kWatermarkProcsetBytes - 1);
}

}  // namespace
