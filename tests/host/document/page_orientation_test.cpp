// %%PageOrientation: per page: a page that asks for no media is drawn on the job's paper in its
// own orientation (a landscape page runs up the sheet, a portrait page stands straight, on a
// portrait or a landscape job alike), and its page request says so, so the watermark turns with
// it; a page with media keeps its media's shape and the comment is a viewer's hint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"
#include "support/watermark_pixels.h"

namespace {

using sheets::Run;

constexpr int kDpi = 30;  // the watermark's halftone pattern needs more than 20

std::string WriteDocument(const std::string& name, const std::string& text) {
  const std::string path = UniqueTempPath("orient_" + name + ".ps");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Each page gives `comments[i]` and draws its label and a frame for its own shape: 842 x 595
// when it says Landscape (or the document's default does), else 595 x 842. `head` goes
// after %%EndComments (the document's defaults), `header` before it.
std::string Document(const std::vector<std::string>& comments, const std::string& header = "",
                     const std::string& head = "", bool defaultLandscape = false) {
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(comments.size()) + "\n" + header +
                    "%%EndComments\n" + head +
                    "%%BeginProlog\n/pg {/h exch def /w exch def /Helvetica findfont 30 "
                    "scalefont setfont 40 h 80 sub moveto show\nnewpath 4 setlinewidth 10 10 w 20 "
                    "sub h 20 sub rectstroke} def\n%%EndProlog\n";
  for (size_t i = 0; i < comments.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const bool wide = comments[i].find("Landscape") != std::string::npos ||
                      (defaultLandscape && comments[i].find("Portrait") == std::string::npos);
    doc += "%%Page: " + n + " " + n + "\n" + comments[i] + "(Page " + n + ") " +
           (wide ? "842 595" : "595 842") + " pg showpage\n";
  }
  return doc + "%%EOF\n";
}

const std::string kLandscape = "%%PageOrientation: Landscape\n";
const std::string kPortrait = "%%PageOrientation: Portrait\n";

TEST(PageOrientation, PagesWithoutMediaAreDrawnInTheirOwnOrientation) {
  struct Case {
    const char* name;
    std::string doc;
    std::vector<sheets::Run> runs;  // how each sheet's text runs
    std::vector<int> requested;
  };
  const Case cases[] = {
      {"portrait job",
       Document({"", kLandscape, kPortrait}),
       {Run::Right, Run::Up, Run::Right},
       {1, 2, 1}},
      {"landscape job",
       Document({"", kLandscape, kPortrait}, "%%Orientation: Landscape\n", "", true),
       {Run::Up, Run::Up, Run::Right},
       {2, 2, 1}},
      {"the document's default",
       Document({"", kPortrait, ""}, "",
                "%%BeginDefaults\n%%PageOrientation: Landscape\n%%EndDefaults\n", true),
       {Run::Up, Run::Right, Run::Up},
       {2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name(c.name[0] == 'p' ? "p" : c.name[0] == 'l' ? "l" : "d");
    const std::string doc = WriteDocument(name, c.doc);
    const CommandRun annotated = Kvrend("print --document " + doc + " --annotate -o -");
    ASSERT_EQ(annotated.status, 0) << annotated.out;
    for (size_t p = 0; p < c.requested.size(); ++p) {
      const std::string n = std::to_string(p + 1);
      EXPECT_NE(annotated.out.find("request (page " + n + " of 3" + (p == 2 ? " (the last)" : "") +
                                   ", orientation " + std::to_string(c.requested[p]) + ","),
                std::string::npos)
          << "page " << n << "\n"
          << annotated.out;
    }
    const auto sheets = sheets::PrintedSheets("orient_" + name, "{}", "--document " + doc);
    ASSERT_EQ(sheets.size(), 3u);
    for (size_t s = 0; s < 3; ++s) {
      SCOPED_TRACE("sheet " + std::to_string(s + 1));
      const sheets::Expected e{c.runs[s], 1, 1, {static_cast<int>(s + 1)}};
      EXPECT_TRUE(sheets::SheetShows(sheets[s], e));
      // The page's frame is whole on the A4 sheet, whichever way it is drawn.
      EXPECT_NEAR(sheets[s].widthPt, 595, 2);
      const sheets::Extent ink = sheets::CellInk(sheets[s], e, 0);
      EXPECT_GT(ink.width, 0.95);
      EXPECT_GT(ink.height, 0.95);
    }
  }
}

// The watermark is turned with the page it is on: 30 degrees on the portrait pages, a quarter
// turn more on the landscape one.
TEST(PageOrientation, TheWatermarkTurnsWithThePage) {
  const std::string doc = WriteDocument("wm", Document({"", kLandscape}));
  const std::string marked = R"({"private": {"watermarkEnabled": 1, "watermarkText":
      "CONFIDENTIAL", "watermarkSize": 60, "watermarkAngleMode": 1, "watermarkAngle": 30,
      "watermarkDensity": 8}})";
  const auto got = sheets::PrintedSheets("orient_wm", marked, "--document " + doc, nullptr, kDpi);
  const auto plain =
      sheets::PrintedSheets("orient_wm_plain", R"({"private": {"watermarkEnabled": 0}})",
                            "--document " + doc, nullptr, kDpi);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    const Blob b = Difference(got[s].pixels, plain[s].pixels);
    ASSERT_GT(b.count, 100) << "sheet " << s + 1;
    EXPECT_LT(AxisDistance(b.angle, s == 0 ? 30 : 120), 4) << "sheet " << s + 1 << ": " << b.angle;
    EXPECT_NEAR(b.cx, got[s].pixels.width / 2.0, got[s].pixels.width * 0.05);
    EXPECT_NEAR(b.cy, got[s].pixels.height / 2.0, got[s].pixels.height * 0.05);
  }
}

// A page with media keeps its media's shape: its %%PageOrientation: only tells a viewer how to
// show content the application has already turned onto the page, which is not turned again.
TEST(PageOrientation, MediaOutweighsThePagesOrientation) {
  const std::string doc = WriteDocument(
      "media",
      "%!PS-Adobe-3.0\n%%Pages: 1\n%%BoundingBox: 0 0 595 842\n%%EndComments\n%%Page: 1 1\n" +
          kLandscape +
          "595 0 translate 90 rotate /Helvetica findfont 30 scalefont setfont 40 515 moveto "
          "(Page 1) show showpage\n%%EOF\n");
  const auto sheets = sheets::PrintedSheets("orient_media", "{}", "--document " + doc);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NEAR(sheets[0].widthPt, 595, 2);
  EXPECT_TRUE(sheets::SheetShows(sheets[0], {Run::Up, 1, 1, {1}}));
}

}  // namespace
