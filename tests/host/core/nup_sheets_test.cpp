// N-up sheets as a reader sees them: every pages-per-sheet value in both orientations, simplex
// and duplex, the separator sheet, a landscape document and an option the core does not know,
// checked on Ghostscript's rendering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/sheet_checker.h"
#include "support/temp_path.h"

namespace {

using sheets::Run;

struct NupCase {
  int pagesPerSheet;
  int index;  // the private settings' pagesPerSheetIndex
  int orientation;
  Run run;  // how the pages' text runs on the sheet as rendered
  int columns, rows;
};

// 2 and 6 turn the sheet: portrait pages read across a sheet held landscape (their text runs up
// the rendered sheet), landscape pages read on a sheet held upright. 4, 9 and 16 keep the pages'
// own orientation.
constexpr NupCase kCases[] = {
    {2, 2, 1, Run::Up, 2, 1},    {2, 2, 2, Run::Right, 1, 2}, {4, 3, 1, Run::Right, 2, 2},
    {4, 3, 2, Run::Up, 2, 2},    {6, 4, 1, Run::Up, 3, 2},    {6, 4, 2, Run::Right, 2, 3},
    {9, 5, 1, Run::Right, 3, 3}, {9, 5, 2, Run::Up, 3, 3},    {16, 6, 1, Run::Right, 4, 4},
    {16, 6, 2, Run::Up, 4, 4},
};

std::string NupJob(const NupCase& c, int pages, int duplex, const std::string& morePrivate = "") {
  return R"({"document": "nup", "datatype": "EMF", "devmode": {"dmPaperSize": 9, "dmOrientation": )" +
         std::to_string(c.orientation) + R"(, "dmDuplex": )" + std::to_string(duplex) +
         R"(}, "private": {"pagesPerSheetIndex": )" + std::to_string(c.index) + morePrivate +
         R"(}, "features": {"PagesPerSheet": ")" + std::to_string(c.pagesPerSheet) +
         R"("}, "pageCount": )" + std::to_string(pages) + R"(, "pages": [{"lines": ["text"]}]})";
}

// Pages first .. last in reading order, the rest of the cells empty.
std::vector<int> Pages(int first, int last) {
  std::vector<int> out;
  for (int p = first; p <= last; ++p) out.push_back(p);
  return out;
}

TEST(NupSheets, EveryLayoutReadsInOrderOnBothSidesOfTheSheet) {
  for (const NupCase& c : kCases) {
    for (int duplex : {1, 2}) {
      const std::string name = std::to_string(c.pagesPerSheet) + "up_o" +
                               std::to_string(c.orientation) + "_d" + std::to_string(duplex);
      SCOPED_TRACE(name);
      // One full sheet and one that is left partly filled.
      const int pages = c.pagesPerSheet + c.pagesPerSheet / 2 + 1;
      std::string log;
      const auto sheets = sheets::PrintedSheets(name, NupJob(c, pages, duplex), "", &log);
      ASSERT_EQ(sheets.size(), 2u) << log;
      const sheets::Expected first{c.run, c.columns, c.rows, Pages(1, c.pagesPerSheet)};
      const sheets::Expected second{c.run, c.columns, c.rows, Pages(c.pagesPerSheet + 1, pages)};
      EXPECT_TRUE(sheets::SheetShows(sheets[0], first));
      EXPECT_TRUE(sheets::SheetShows(sheets[1], second));
      // Each page, scaled to its cell, fills the cell one way and most of it the other.
      for (int cell = 0; cell < c.pagesPerSheet; ++cell) {
        const sheets::Extent ink = sheets::CellInk(sheets[0], first, cell);
        EXPECT_GT(std::max(ink.width, ink.height), 0.9) << "cell " << cell + 1;
        EXPECT_GT(std::min(ink.width, ink.height), 0.6) << "cell " << cell + 1;
      }
    }
  }
}

TEST(NupSheets, TwoUpPagesFillTheTurnedSheetSideBySide) {
  const auto sheets = sheets::PrintedSheets("2up_fill", NupJob(kCases[0], 2, 1));
  ASSERT_EQ(sheets.size(), 1u);
  const sheets::Expected e{Run::Up, 2, 1, {1, 2}};
  ASSERT_TRUE(sheets::SheetShows(sheets[0], e));
  for (int cell = 0; cell < 2; ++cell) {
    const sheets::Extent ink = sheets::CellInk(sheets[0], e, cell);
    EXPECT_GT(ink.width, 0.9) << "cell " << cell + 1;
    EXPECT_GT(ink.height, 0.9) << "cell " << cell + 1;
  }
}

// The separator sheet holds the first page alone at full size; the N-up sheets follow. The
// plug-in asks for it when the job goes through the maker's processing.
TEST(NupSheets, SeparatorSheetHoldsTheFirstPageAlone) {
  std::string log;
  const auto sheets = sheets::PrintedSheets(
      "sep", NupJob(kCases[2], 5, 1, R"(, "separatorPage": 1, "forcePlainProcessor": 1)"), "",
      &log);
  ASSERT_EQ(sheets.size(), 2u) << log;
  EXPECT_TRUE(sheets::SheetShows(sheets[0], {Run::Right, 1, 1, {1}}));
  EXPECT_GT(sheets::CellInk(sheets[0], {Run::Right, 1, 1, {1}}, 0).height, 0.9);
  EXPECT_TRUE(sheets::SheetShows(sheets[1], {Run::Right, 2, 2, {2, 3, 4, 5}}));
}

// A landscape document's pages through --document read in order on a landscape 4-up sheet.
TEST(NupSheets, LandscapeDocumentPagesReadInOrderFourUp) {
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: 5\n%%Orientation: Landscape\n%%EndComments\n";
  for (int n = 1; n <= 5; ++n)
    doc += "%%Page: " + std::to_string(n) + " " + std::to_string(n) +
           "\n/Helvetica findfont 30 scalefont setfont 60 500 moveto (Page " + std::to_string(n) +
           ") show 20 20 800 555 rectstroke showpage\n";
  const std::string file = UniqueTempPath("nup_landscape.ps");
  std::ofstream(file) << doc + "%%EOF\n";
  std::string log;
  const auto sheets = sheets::PrintedSheets(
      "ldoc", R"({"document": "wide", "devmode": {"dmPaperSize": 9, "dmOrientation": 2},
                  "private": {"pagesPerSheetIndex": 3}, "features": {"PagesPerSheet": "4"}})",
      "--document " + file, &log);
  ASSERT_EQ(sheets.size(), 2u) << log;
  const sheets::Expected first{Run::Up, 2, 2, {1, 2, 3, 4}};
  EXPECT_TRUE(sheets::SheetShows(sheets[0], first));
  EXPECT_TRUE(sheets::SheetShows(sheets[1], {Run::Up, 2, 2, {5}}));
  for (int cell = 0; cell < 4; ++cell)
    EXPECT_GT(sheets::CellInk(sheets[0], first, cell).width, 0.9) << "cell " << cell + 1;
}

// An option the core does not know prints one page a sheet, and says so.
TEST(NupSheets, UnknownPagesPerSheetPrintsOneUpWithAWarning) {
  std::string log;
  const auto sheets = sheets::PrintedSheets(
      "nup5", R"({"document": "five", "features": {"PagesPerSheet": "5\u0007"}, "pageCount": 2})",
      "", &log);
  ASSERT_EQ(sheets.size(), 2u) << log;
  EXPECT_TRUE(sheets::SheetShows(sheets[0], {Run::Right, 1, 1, {1}}));
  EXPECT_TRUE(sheets::SheetShows(sheets[1], {Run::Right, 1, 1, {2}}));
  EXPECT_NE(log.find("warning: the core's PagesPerSheet option \"5?\" is none of 1, 2, 4, 6, 9, "
                     "16: one page a sheet"),
            std::string::npos)
      << log;
}

}  // namespace
