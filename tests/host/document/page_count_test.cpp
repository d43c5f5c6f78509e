// A document's pages counted before its job runs: the pages the job prints (not those of an
// embedded document or inside counted data), read through once more when the document is a
// file, so a document without %%Pages: gets its count in every page request (its last page
// flagged, N-up frames drawn); from standard input the count stays unknown, and says so.
#include "host/document/page_count.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "support/command_run.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"

namespace {

// Hands `text` over `step` bytes at a time.
host::DscReader::Source SourceOf(const std::string& text, size_t step) {
  auto at = std::make_shared<size_t>(0);
  return [text, step, at](char* buffer, size_t size) -> long {
    const size_t n = std::min({size, step, text.size() - *at});
    std::memcpy(buffer, text.data() + *at, n);
    *at += n;
    return static_cast<long>(n);
  };
}

// Three pages; the second carries an embedded document of two pages and counted data whose
// lines look like page comments.
std::string ThreePages(const std::string& pagesComment, const std::string& trailer = "") {
  std::string doc = "%!PS-Adobe-3.0\n" + pagesComment +
                    "%%BoundingBox: 0 0 595 842\n%%EndComments\n%%BeginProlog\n"
                    "/F {/Helvetica findfont 40 scalefont setfont} def\n%%EndProlog\n";
  for (int n = 1; n <= 3; ++n) {
    const std::string p = std::to_string(n);
    doc += "%%Page: " + p + " " + p + "\nF 72 700 moveto (Page " + p + ") show\n";
    if (n == 2)
      doc +=
          "%%BeginDocument: inner.ps\n%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n"
          "%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n%%EOF\n%%EndDocument\n"
          "%%BeginData: 2 ASCII Lines\ncurrentfile pop\n%%Page: 9 9\n%%EndData\n";
    doc += "showpage\n";
  }
  return doc + trailer + "%%EOF\n";
}

TEST(PageCount, CountsThePagesTheJobPrints) {
  struct Case {
    const char* name;
    std::string doc;
    long declared;
  };
  const Case cases[] = {
      {"no %%Pages:", ThreePages(""), -1},
      {"%%Pages: 3", ThreePages("%%Pages: 3\n"), 3},
      {"%%Pages: 5", ThreePages("%%Pages: 5\n"), 5},
      {"(atend)", ThreePages("%%Pages: (atend)\n", "%%Trailer\n%%Pages: 4\n"), 4},
  };
  for (const Case& c : cases) {
    for (size_t step : {size_t{7}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(step));
      const host::PageCount count = host::CountPages(SourceOf(c.doc, step));
      EXPECT_TRUE(count.known) << count.why;
      EXPECT_EQ(count.pages, 3u);
      EXPECT_EQ(count.declared, c.declared);
    }
  }
}

TEST(PageCount, NoCountForWhatIsNotReadThroughPageByPage) {
  const std::string doc = ThreePages("");
  const host::PageCount cut = host::CountPages(SourceOf(doc, 64), doc.size() / 2);
  EXPECT_FALSE(cut.known);
  EXPECT_NE(cut.why.find("MiB read ahead"), std::string::npos) << cut.why;
  EXPECT_TRUE(host::CountPages(SourceOf(doc, 64), doc.size()).known);
  EXPECT_FALSE(host::CountPages(SourceOf(doc, 64), doc.size() - 1).known);
  const host::PageCount opaque =
      host::CountPages(SourceOf("%!PS\n72 72 moveto (Page 1) show showpage\n", 64));
  EXPECT_FALSE(opaque.known);
  EXPECT_NE(opaque.why.find("not printed page by page"), std::string::npos) << opaque.why;
  std::string exits = ThreePages("");
  exits.insert(exits.find("(Page 2)"), "\x1b%-12345X@PJL\n");
  const host::PageCount refused = host::CountPages(SourceOf(exits, 64));
  EXPECT_FALSE(refused.known);
  EXPECT_FALSE(refused.why.empty());
  const host::PageCount unreadable = host::CountPages([](char*, size_t) -> long { return -1; });
  EXPECT_FALSE(unreadable.known);
}

std::string TempPath(const std::string& name) {
  return UniqueTempPath("count_" + name);
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char kTwoUp[] = R"({"private": {"pagesPerSheetIndex": 2, "nupPageBorders": 1},
    "features": {"PagesPerSheet": "2", "VXSpeedMech": "On"}})";

// A document without %%Pages: from a file: every request counts its 3 pages, the last is
// flagged, and the frames are on the sheets; from standard input, as before, with a note.
TEST(PageCount, FileDocumentsGetTheirCountAndStandardInputSaysItHasNone) {
  const std::string doc = WriteFile("nopages.ps", ThreePages(""));
  const std::string job = WriteFile("twoup.json", kTwoUp);
  struct Case {
    const char* name;
    std::string document;  // the --document argument, with its redirection
    bool counted;
  };
  const Case cases[] = {{"file", doc, true}, {"standard input", "- < " + doc, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = c.counted ? "file" : "stdin";
    const CommandRun annotated =
        Kvrend("print --job " + job + " --document " + c.document + " --annotate -o -");
    ASSERT_EQ(annotated.status, 0) << annotated.out;
    const std::string out = TempPath(tag + ".prn");
    const CommandRun run =
        Kvrend("print --job " + job + " --document " + c.document + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string stream = ReadFile(out);
    if (c.counted) {
      EXPECT_NE(annotated.out.find("-- the document's pages, counted before the job: 3\n"),
                std::string::npos)
          << annotated.out;
      EXPECT_EQ(Count(annotated.out, " of 3, "), 2u) << annotated.out;
      EXPECT_EQ(Count(annotated.out, "page 3 of 3 (the last)"), 1u) << annotated.out;
      EXPECT_EQ(Count(stream, "/framenup T d"), 3u);
      EXPECT_EQ(Count(stream, "/VXLastPage false def"), 2u);
      EXPECT_EQ(Count(stream, "/VXLastPage true def"), 1u);
      EXPECT_LT(stream.find("%%Page: 3 3"), stream.find("/VXLastPage true def"));
    } else {
      EXPECT_NE(annotated.out.find("-- the document's page count is not known (it comes from "
                                   "standard input, read once): the page requests count 0 pages"),
                std::string::npos)
          << annotated.out;
      EXPECT_EQ(Count(annotated.out, " of 0, "), 3u) << annotated.out;
      EXPECT_EQ(Count(stream, "/framenup T d"), 0u);
      EXPECT_EQ(Count(stream, "/VXLastPage true def"), 0u);
    }
    // What the sheets show: pages 1 and 2 side by side, then 3, framed only when counted.
    const auto sheets = sheets::PrintedSheets("count_" + tag, kTwoUp, "--document " + c.document);
    ASSERT_EQ(sheets.size(), 2u);
    const sheets::Expected first{sheets::Run::Up, 2, 1, {1, 2}};
    EXPECT_TRUE(sheets::SheetShows(sheets[0], first));
    EXPECT_TRUE(sheets::SheetShows(sheets[1], {sheets::Run::Up, 2, 1, {3}}));
    for (int cell = 0; cell < 2; ++cell) {
      const double spans = sheets::CellInk(sheets[0], first, cell).height;
      if (c.counted)
        EXPECT_GT(spans, 0.95) << "cell " << cell + 1;
      else
        EXPECT_LT(spans, 0.5) << "cell " << cell + 1;
    }
  }
}

// A %%Pages: that disagrees with the pages is said once, before the job, with the count the job
// uses; a count from standard input is not checked until its end.
TEST(PageCount, DisagreeingPagesCommentIsSaidOnce) {
  const std::string job = WriteFile("speed.json", R"({"features": {"VXSpeedMech": "On"}})");
  for (const auto& [name, doc] :
       {std::pair<std::string, std::string>{"five", ThreePages("%%Pages: 5\n")},
        {"atend", ThreePages("%%Pages: (atend)\n", "%%Trailer\n%%Pages: 4\n")}}) {
    SCOPED_TRACE(name);
    const std::string said = name == "five" ? "5" : "4";
    const std::string file = WriteFile(name + ".ps", doc);
    const std::string out = TempPath(name + ".prn");
    const CommandRun run = Kvrend("print --job " + job + " --document " + file + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string warning = "warning: the document's %%Pages: comment says " + said +
                                " pages; it has 3, which the job counts";
    EXPECT_EQ(Count(run.out, warning), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "%%Pages: comment says"), 1u) << run.out;
    const std::string stream = ReadFile(out);
    EXPECT_EQ(Count(stream, "/VXLastPage true def"), 1u);
    EXPECT_LT(stream.find("%%Page: 3 3"), stream.find("/VXLastPage true def"));
  }
  // Read once, the comment's count stands (the last page is not flagged) and the end says so.
  const std::string five = WriteFile("five_stdin.ps", ThreePages("%%Pages: 5\n"));
  const CommandRun piped = Kvrend("print --job " + job + " --document - --annotate -o - < " + five);
  ASSERT_EQ(piped.status, 0) << piped.out;
  EXPECT_NE(piped.out.find("the page requests count the 5 pages the document or the job says"),
            std::string::npos)
      << piped.out;
  EXPECT_EQ(Count(piped.out, "/VXLastPage true def"), 0u);
  EXPECT_EQ(Count(piped.out, "warning: the document's %%Pages: comment says 5 pages; it has 3"), 1u)
      << piped.out;
}

}  // namespace
