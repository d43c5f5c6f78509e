// Documents that redefine showpage still give their sheets: CUPS's pstops N-up output puts an
// empty procedure under the name and ends its sheets with a copy of its own, and the core ends
// every page through the system's showpage it took before the document's code ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command_run.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"

namespace {

std::string TempPath(const std::string& name) {
  return UniqueTempPath("show_" + name);
}

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A DSC document of `pages` A4 pages, each saying "Page N" near its top left.
std::string NumberedDocument(int pages) {
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) +
                    "\n%%BoundingBox: 0 0 595 842\n%%EndComments\n%%BeginProlog\n"
                    "/F {/Helvetica findfont 40 scalefont setfont} def\n%%EndProlog\n";
  for (int n = 1; n <= pages; ++n) {
    const std::string p = std::to_string(n);
    doc += "%%Page: " + p + " " + p + "\nF 72 700 moveto (Page " + p +
           ") show 40 40 515 762 rectstroke showpage\n";
  }
  return doc + "%%EOF\n";
}

// The PostScript of a spooled job, from its first "%!PS".
std::string PostScriptOf(const std::string& spoolFile, const std::string& name) {
  std::ifstream in(spoolFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string spool = s.str();
  const size_t start = spool.find("%!PS");
  return Write(name, start == std::string::npos ? std::string() : spool.substr(start));
}

TEST(RedefinedShowpage, PstopsTwoUpDocumentGivesItsSheetsWithTheirContent) {
  const std::string pstops = "/usr/lib/cups/filter/pstops";
  ASSERT_TRUE(std::filesystem::exists(pstops)) << "cups-core-drivers is not installed";
  const std::string source = Write("source.ps", NumberedDocument(4));
  const std::string nup = TempPath("pstops.ps");
  const CommandRun filtered =
      Shell("{ " + pstops + " 1 user title 1 number-up=2 " + source + " 2>/dev/null; } > " + nup);
  ASSERT_EQ(filtered.status, 0) << filtered.out;
  // The filter's own prolog silences showpage for the document's pages.
  std::ifstream check(nup);
  std::stringstream text;
  text << check.rdbuf();
  ASSERT_NE(text.str().find("userdict/showpage{}put"), std::string::npos);

  const std::string out = TempPath("pstops.prn");
  const CommandRun run = Kvrend("print --document " + nup + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  const auto sheets = sheets::RenderSheets(PostScriptOf(out, "pstops_out.ps"), TempPath("pstops_"));
  ASSERT_EQ(sheets.size(), 2u);
  // pstops turns the pages a quarter turn (their text runs down the sheet), two side by side.
  const sheets::Expected first{sheets::Run::Down, 2, 1, {1, 2}};
  const sheets::Expected second{sheets::Run::Down, 2, 1, {3, 4}};
  EXPECT_TRUE(sheets::SheetShows(sheets[0], first));
  EXPECT_TRUE(sheets::SheetShows(sheets[1], second));
  for (int cell = 0; cell < 2; ++cell) {
    // Each page's frame spans most of its half of the sheet.
    EXPECT_GT(sheets::CellInk(sheets[0], first, cell).width, 0.7) << "cell " << cell + 1;
    EXPECT_GT(sheets::CellInk(sheets[1], second, cell).height, 0.7) << "cell " << cell + 1;
  }
}

// Pages that call copypage and erasepage, and a showpage the prolog wrapped in a procedure of
// its own (as converters' output does), end exactly once each, through the core.
TEST(RedefinedShowpage, PageOperatorsOfTheDocumentEndNoExtraSheet) {
  const std::string doc =
      Write("ops.ps",
            "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n"
            "/F {/Helvetica findfont 30 scalefont setfont} def\n"
            "/kvsaved /showpage load def /showpage {kvsaved} def\n%%EndProlog\n"
            "%%Page: 1 1\nF 72 700 moveto (Page 1) show copypage showpage\n"
            "%%Page: 2 2\nerasepage F 72 700 moveto (Page 2) show showpage\n%%EOF\n");
  const std::string out = TempPath("ops.prn");
  const CommandRun run = Kvrend("print --document " + doc + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  const auto sheets = sheets::RenderSheets(PostScriptOf(out, "ops_out.ps"), TempPath("ops_"));
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_TRUE(sheets::SheetShows(sheets[0], {sheets::Run::Right, 1, 1, {1}}));
  EXPECT_TRUE(sheets::SheetShows(sheets[1], {sheets::Run::Right, 1, 1, {2}}));
}

}  // namespace
