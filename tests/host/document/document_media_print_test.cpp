// Documents with pages of their own media through kvrend print and Ghostscript: each sheet is the
// size its page asks for, or with fit-to-paper the job's paper with the page whole on it; media
// that cannot be honoured are said and the page still prints; watermarks reach document pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/ghostscript.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"
#include "support/watermark_pixels.h"

namespace {

constexpr int kDpi = 30;  // the watermark's halftone pattern needs more than 20

std::string TempPath(const std::string& name) {
  return UniqueTempPath("media_" + name);
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Every page draws a frame 10 points inside its own media and its label at the top left.
const std::string kProlog =
    "%%BeginProlog\n/pg {/h exch def /w exch def /Helvetica findfont 24 scalefont setfont\n"
    "36 h 72 sub moveto show newpath 4 setlinewidth 10 10 w 20 sub h 20 sub rectstroke} def\n"
    "%%EndProlog\n";

// A4, A4 landscape, Letter, A5 and A3, each asked for another way.
const std::string kMixed =
    "%!PS-Adobe-3.0\n%%Title: (Mixed media)\n%%Pages: 5\n"
    "%%DocumentMedia: A4 595 842 80 white ()\n%%+ A4L 842 595 80 white ()\n"
    "%%+ A3 842 1191 80 white ()\n%%EndComments\n" +
    kProlog +
    "%%Page: 1 1\n(Page 1 A4) 595 842 pg showpage\n"
    "%%Page: 2 2\n%%PageMedia: A4L\n(Page 2 A4L) 842 595 pg showpage\n"
    "%%Page: 3 3\n%%PageBoundingBox: 0 0 612 792\n(Page 3 Letter) 612 792 pg showpage\n"
    "%%Page: 4 4\n%%BeginPageSetup\n<< /PageSize [420 595] >> setpagedevice\n%%EndPageSetup\n"
    "(Page 4 A5) 420 595 pg showpage\n"
    "%%Page: 5 5\n%%PageMedia: A3\n(Page 5 A3) 842 1191 pg showpage\n%%Trailer\n%%EOF\n";

struct Printed {
  int status = -1;
  std::string said;  // the command's messages
  std::vector<RgbPage> sheets;
};

// Prints `doc` with the job `jobJson` (and `options`), then renders the PostScript part.
Printed Print(const std::string& name, const std::string& doc, const std::string& jobJson,
              const std::string& options = "") {
  Printed p;
  const std::string docFile = WriteFile(name + ".ps", doc);
  const std::string jobFile = WriteFile(name + ".json", jobJson);
  const std::string out = TempPath(name + ".prn");
  const CommandRun run =
      Kvrend("print --job " + jobFile + " --document " + docFile + " " + options + " -o " + out);
  p.status = run.status;
  p.said = run.out;
  std::ifstream in(out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string stream = bytes.str();
  const size_t start = stream.find("%!PS-Adobe-3.0");
  if (start == std::string::npos) return p;
  const std::string ps = WriteFile(name + "_out.ps", stream.substr(start));
  p.sheets = RenderPages(ps, TempPath(name + "_"), kDpi);
  return p;
}

int Pixels(double points) {
  return static_cast<int>(std::lround(points * kDpi / 72.0));
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The extent of everything drawn on a sheet.
Box Drawn(const RgbPage& sheet) {
  Box b;
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x) {
      const unsigned char* c = sheet.At(x, y);
      if (c[0] > 128 || c[1] > 128 || c[2] > 128) continue;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  return b;
}

// The page's frame is whole on the sheet and centred on it: nothing reaches the sheet's edges
// and the margins on opposite sides match.
void ExpectWholeAndCentred(const RgbPage& sheet, const std::string& which) {
  const Box b = Drawn(sheet);
  ASSERT_GE(b.right, 0) << which << ": nothing drawn";
  EXPECT_GE(b.left, 1) << which;
  EXPECT_GE(b.top, 1) << which;
  EXPECT_LE(b.right, sheet.width - 2) << which;
  EXPECT_LE(b.bottom, sheet.height - 2) << which;
  EXPECT_NEAR(b.left, sheet.width - 1 - b.right, 2) << which;
  EXPECT_NEAR(b.top, sheet.height - 1 - b.bottom, 2) << which;
  // The frame is near the edges it was drawn at: the page is not lost in a corner.
  EXPECT_LT(b.right - b.left, sheet.width) << which;
  EXPECT_GT(b.right - b.left, sheet.width * 0.9 - 1) << which;
}

TEST(DocumentMedia, EachSheetIsItsPagesMediaWithTheDefaultJob) {
  const Printed p = Print("mixed", kMixed, "{}");
  ASSERT_EQ(p.status, 0) << p.said;
  ASSERT_EQ(p.sheets.size(), 5u) << p.said;
  const double sizes[5][2] = {{595, 842}, {842, 595}, {612, 792}, {420, 595}, {842, 1191}};
  for (size_t i = 0; i < 5; ++i) {
    const std::string which = "sheet " + std::to_string(i + 1);
    EXPECT_NEAR(p.sheets[i].width, Pixels(sizes[i][0]), 1) << which;
    EXPECT_NEAR(p.sheets[i].height, Pixels(sizes[i][1]), 1) << which;
    ExpectWholeAndCentred(p.sheets[i], which);
  }
  EXPECT_EQ(p.said.find("warning"), std::string::npos) << p.said;
}

// After a page on a sheet of its own, a page that asks for nothing is back on the job's paper.
TEST(DocumentMedia, APageAfterOneOfItsOwnMediaTakesTheJobsPaperAgain) {
  const std::string doc =
      "%!PS-Adobe-3.0\n%%Pages: 2\n%%DocumentMedia: A4 595 842 0 () ()\n"
      "%%+ A3 842 1191 0 () ()\n%%EndComments\n" +
      kProlog + "%%Page: 1 1\n%%PageMedia: A3\n(Page 1) 842 1191 pg showpage\n" +
      "%%Page: 2 2\n(Page 2) 595 842 pg showpage\n%%Trailer\n%%EOF\n";
  const Printed p = Print("back", doc, R"({"devmode": {"dmPaperSize": 9}})");
  ASSERT_EQ(p.status, 0) << p.said;
  ASSERT_EQ(p.sheets.size(), 2u) << p.said;
  EXPECT_NEAR(p.sheets[0].height, Pixels(1191), 1);
  EXPECT_NEAR(p.sheets[1].width, Pixels(595.28), 1);
  EXPECT_NEAR(p.sheets[1].height, Pixels(841.89), 1);
  ExpectWholeAndCentred(p.sheets[0], "sheet 1");
  ExpectWholeAndCentred(p.sheets[1], "sheet 2");
}

// A document whose setup sets Letter, as drivers write the paper feature, on an A4 job: its
// pages are Letter sheets, not A4 ones with their right edge cut.
TEST(DocumentMedia, TheDocumentsSetupPaperIsEveryPagesMedia) {
  const std::string doc =
      "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n" + kProlog +
      "%%BeginSetup\n%%BeginFeature: *PageSize Letter\n<</PageSize [612 792]>> setpagedevice\n"
      "%%EndFeature\n%%EndSetup\n%%Page: 1 1\n(Page 1) 612 792 pg showpage\n"
      "%%Page: 2 2\n(Page 2) 612 792 pg showpage\n%%Trailer\n%%EOF\n";
  const Printed p = Print("setup_letter", doc, R"({"devmode": {"dmPaperSize": 9}})");
  ASSERT_EQ(p.status, 0) << p.said;
  ASSERT_EQ(p.sheets.size(), 2u) << p.said;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(p.sheets[i].width, Pixels(612), 1);
    EXPECT_NEAR(p.sheets[i].height, Pixels(792), 1);
    ExpectWholeAndCentred(p.sheets[i], "sheet " + std::to_string(i + 1));
  }
}

// On a landscape A4 job the document's pages keep their own media: the A4 page that asks for
// nothing has the document's A4 the right way up, the A4 landscape page the job's sheet; each is
// whole on its sheet.
TEST(DocumentMedia, OnALandscapeJobEveryPageIsStillWhole) {
  const Printed p =
      Print("landscape", kMixed, R"({"devmode": {"dmPaperSize": 9, "dmOrientation": 2}})");
  ASSERT_EQ(p.status, 0) << p.said;
  ASSERT_EQ(p.sheets.size(), 5u) << p.said;
  const double sizes[5][2] = {{595, 842}, {595, 842}, {612, 792}, {420, 595}, {842, 1191}};
  for (size_t i = 0; i < 5; ++i) {
    const std::string which = "sheet " + std::to_string(i + 1);
    EXPECT_NEAR(p.sheets[i].width, Pixels(sizes[i][0]), 1) << which;
    EXPECT_NEAR(p.sheets[i].height, Pixels(sizes[i][1]), 1) << which;
    ExpectWholeAndCentred(p.sheets[i], which);
  }
}

// Fit-to-paper, from the command or from the job: every page on A4, turned to its own
// orientation, scaled whole into it (A3 down, A5 up).
TEST(DocumentMedia, FitToPaperScalesEveryPageWholeIntoTheJobsPaper) {
  const std::string a4 = R"({"devmode": {"dmPaperSize": 9})";
  for (const bool fromJob : {false, true}) {
    SCOPED_TRACE(fromJob ? "fitToPaper in the job" : "--fit-to-paper");
    const Printed p =
        Print(fromJob ? "fit_job" : "fit_option", kMixed,
              a4 + (fromJob ? R"(, "fitToPaper": true})" : "}"), fromJob ? "" : "--fit-to-paper");
    ASSERT_EQ(p.status, 0) << p.said;
    ASSERT_EQ(p.sheets.size(), 5u) << p.said;
    for (size_t i = 0; i < 5; ++i) {
      const std::string which = "sheet " + std::to_string(i + 1);
      const bool wide = i == 1;
      EXPECT_NEAR(p.sheets[i].width, Pixels(wide ? 841.89 : 595.28), 1) << which;
      EXPECT_NEAR(p.sheets[i].height, Pixels(wide ? 595.28 : 841.89), 1) << which;
      ExpectWholeAndCentred(p.sheets[i], which);
    }
    // Letter is narrower for its height than A4: it fills the width, with room above and below.
    const Box letter = Drawn(p.sheets[2]);
    EXPECT_GT(letter.top, Pixels(30)) << letter.top;
    EXPECT_LT(letter.left, Pixels(12)) << letter.left;
  }
}

// A ps2write document (whose header's bounding box is the union of its pages) keeps each page's
// media from its %%PageBoundingBox:.
TEST(DocumentMedia, Ps2writePagesKeepTheirMedia) {
  const std::string source =
      WriteFile("pw_source.ps",
                "%!PS\n/pg {/h exch def /w exch def << /PageSize [w h] >> setpagedevice\n"
                "newpath 4 setlinewidth 10 10 w 20 sub h 20 sub rectstroke showpage} def\n"
                "595 842 pg 842 595 pg 842 1191 pg\n");
  const std::string doc = TempPath("pw.ps");
  const CommandRun made =
      Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" + doc + " " + source);
  ASSERT_EQ(made.status, 0) << made.out;
  std::ifstream in(doc, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const Printed p = Print("pw", text.str(), "{}");
  ASSERT_EQ(p.status, 0) << p.said;
  ASSERT_EQ(p.sheets.size(), 3u) << p.said;
  const double sizes[3][2] = {{595, 842}, {842, 595}, {842, 1191}};
  for (size_t i = 0; i < 3; ++i) {
    const std::string which = "sheet " + std::to_string(i + 1);
    EXPECT_NEAR(p.sheets[i].width, Pixels(sizes[i][0]), 1) << which;
    EXPECT_NEAR(p.sheets[i].height, Pixels(sizes[i][1]), 1) << which;
    ExpectWholeAndCentred(p.sheets[i], which);
  }
  // Fitted, the pages go into the job's paper (A4 by default), not into the union of the
  // pages that the document's %%BoundingBox: gives.
  const Printed fit = Print("pw_fit", text.str(), "{}", "--fit-to-paper");
  ASSERT_EQ(fit.status, 0) << fit.said;
  ASSERT_EQ(fit.sheets.size(), 3u) << fit.said;
  for (size_t i = 0; i < 3; ++i) {
    const std::string which = "fitted sheet " + std::to_string(i + 1);
    EXPECT_NEAR(fit.sheets[i].width, Pixels(i == 1 ? 841.89 : 595.28), 1) << which;
    EXPECT_NEAR(fit.sheets[i].height, Pixels(i == 1 ? 595.28 : 841.89), 1) << which;
    ExpectWholeAndCentred(fit.sheets[i], which);
  }
}

// A ps2write document of `pages` pages of `w` x `h` points, each saying "Page N" at its top left
// and framed 10 points inside its edges.
std::string Ps2writeDocument(const std::string& name, int pages, int w, int h) {
  const std::string source = WriteFile(
      name + "_source.ps",
      "%!PS\n<< /PageSize [" + std::to_string(w) + " " + std::to_string(h) +
          "] >> setpagedevice /Helvetica findfont 24 scalefont setfont\n1 1 " +
          std::to_string(pages) + " {/n exch def 36 " + std::to_string(h - 72) +
          " moveto (Page ) show n 3 string cvs show\nnewpath 4 setlinewidth 10 10 " +
          std::to_string(w - 20) + " " + std::to_string(h - 20) + " rectstroke showpage} for\n");
  const std::string doc = TempPath(name + ".ps");
  const CommandRun made =
      Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" + doc + " " + source);
  EXPECT_EQ(made.status, 0) << made.out;
  std::ifstream in(doc, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ps2write documents of portrait and of landscape pages through the sheet checker: one page a
// sheet, in order, reading as the reader holds the sheet, filling it. A landscape document makes
// a landscape job, whose pages run up its sheet; on a portrait job each landscape page has a
// sheet of its own.
TEST(DocumentMedia, Ps2writeDocumentsThroughTheSheetChecker) {
  struct Case {
    const char* name;
    int w, h;
    const char* job;
    sheets::Run run;
    double sheetW, sheetH;
  };
  const Case cases[] = {
      {"portrait", 595, 842, "{}", sheets::Run::Right, 595.28, 841.89},
      {"landscape", 842, 595, "{}", sheets::Run::Up, 595.28, 841.89},
      {"landscape_on_portrait", 842, 595, R"({"devmode": {"dmPaperSize": 9, "dmOrientation": 1}})",
       sheets::Run::Right, 842, 595},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = Ps2writeDocument(std::string("sc_") + c.name, 3, c.w, c.h);
    const std::string docFile = WriteFile(std::string("sc_") + c.name + "_doc.ps", doc);
    const std::string jobFile = WriteFile(std::string("sc_") + c.name + ".json", c.job);
    const std::string out = TempPath(std::string("sc_") + c.name + ".prn");
    const CommandRun run =
        Kvrend("print --job " + jobFile + " --document " + docFile + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.out;
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string stream = bytes.str();
    const std::string ps =
        WriteFile(std::string("sc_") + c.name + "_out.ps",
                  stream.substr(std::min(stream.find("%!PS-Adobe-3.0"), stream.size())));
    const auto sheets = sheets::RenderSheets(ps, TempPath(std::string("sc_") + c.name + "_"));
    ASSERT_EQ(sheets.size(), 3u);
    for (size_t i = 0; i < sheets.size(); ++i) {
      const sheets::Expected e{c.run, 1, 1, {static_cast<int>(i) + 1}};
      EXPECT_TRUE(sheets::SheetShows(sheets[i], e)) << "sheet " << i + 1;
      EXPECT_NEAR(sheets[i].widthPt, c.sheetW, 2) << "sheet " << i + 1;
      EXPECT_NEAR(sheets[i].heightPt, c.sheetH, 2) << "sheet " << i + 1;
      const sheets::Extent ink = sheets::CellInk(sheets[i], e, 0);
      EXPECT_GT(ink.width, 0.9) << "sheet " << i + 1;
      EXPECT_GT(ink.height, 0.9) << "sheet " << i + 1;
    }
  }
}

// Media that cannot be honoured: each page says why and takes the job's paper (scaled into it
// when its size is real but no form matches); every page still prints.
TEST(DocumentMedia, MediaThatCannotBeHonouredAreSaidAndThePagesStillPrint) {
  const std::string doc =
      "%!PS-Adobe-3.0\n%%Pages: 5\n%%DocumentMedia: A4 595 842 0 () ()\n"
      "%%+ Backwards -595 842 0 () ()\n%%EndComments\n" +
      kProlog + "%%Page: 1 1\n(Page 1) 595 842 pg showpage\n" +
      "%%Page: 2 2\n%%PageMedia: Missing\n(Page 2) 595 842 pg showpage\n" +
      "%%Page: 3 3\n%%BeginPageSetup\n<</PageSize [500 500]>> setpagedevice\n%%EndPageSetup\n"
      "(Page 3) 500 500 pg showpage\n" +
      "%%Page: 4 4\n%%BeginPageSetup\n<</PageSize [0 842]>> setpagedevice\n%%EndPageSetup\n"
      "(Page 4) 595 842 pg showpage\n" +
      "%%Page: 5 5\n%%PageMedia: Backwards\n(Page 5) 595 842 pg showpage\n%%Trailer\n%%EOF\n";
  const Printed p = Print("bad", doc, R"({"devmode": {"dmPaperSize": 9}})");
  ASSERT_EQ(p.status, 0) << p.said;
  ASSERT_EQ(p.sheets.size(), 5u) << p.said;
  for (size_t i = 0; i < 5; ++i) {
    const std::string which = "sheet " + std::to_string(i + 1);
    EXPECT_NEAR(p.sheets[i].width, Pixels(595.28), 1) << which;
    EXPECT_NEAR(p.sheets[i].height, Pixels(841.89), 1) << which;
    ExpectWholeAndCentred(p.sheets[i], which);
  }
  for (const char* said :
       {"page 2: %%PageMedia: Missing is not a medium of the document's %%DocumentMedia:",
        "page 3: no form matches its media of 500 x 500 points (/PageSize in the page's setup); "
        "the page is scaled into the job's paper",
        "page 4: its media of 0 x 842 points (/PageSize in the page's setup) is not a page size",
        "page 5: its media of -595 x 842 points (%%PageMedia: Backwards) is not a page size"})
    EXPECT_NE(p.said.find(said), std::string::npos) << said << "\n" << p.said;
  EXPECT_EQ(p.said.find("page 1:"), std::string::npos) << p.said;
}

// A document printed with the job's watermark: the job spools as EMF, so every page, on the
// job's sheet or on one of its own, gets the watermark at its angle in the sheet's centre.
TEST(DocumentMedia, DocumentPagesCarryTheJobsWatermark) {
  const std::string doc =
      "%!PS-Adobe-3.0\n%%Pages: 3\n%%DocumentMedia: A4 595 842 0 () ()\n"
      "%%+ A3 842 1191 0 () ()\n%%+ A4L 842 595 0 () ()\n%%EndComments\n" +
      kProlog + "%%Page: 1 1\n(Page 1) 595 842 pg showpage\n" +
      "%%Page: 2 2\n%%PageMedia: A3\n(Page 2) 842 1191 pg showpage\n" +
      "%%Page: 3 3\n%%PageMedia: A4L\n(Page 3) 842 595 pg showpage\n%%Trailer\n%%EOF\n";
  const std::string fields = R"("watermarkText": "CONFIDENTIAL", "watermarkSize": 60,
      "watermarkAngleMode": 1, "watermarkAngle": 30, "watermarkDensity": 8)";
  const Printed marked =
      Print("wm", doc, R"({"private": {"watermarkEnabled": 1, )" + fields + "}}");
  const Printed plain = Print("wm_plain", doc, R"({"private": {"watermarkEnabled": 0}})");
  ASSERT_EQ(marked.status, 0) << marked.said;
  ASSERT_EQ(marked.sheets.size(), 3u) << marked.said;
  ASSERT_EQ(plain.sheets.size(), 3u) << plain.said;
  for (size_t i = 0; i < 3; ++i) {
    const std::string which = "sheet " + std::to_string(i + 1);
    const RgbPage& sheet = marked.sheets[i];
    const Blob d = Difference(sheet, plain.sheets[i]);
    ASSERT_GT(d.count, 100) << which << ": no watermark";
    EXPECT_NEAR(d.cx, sheet.width / 2.0, sheet.width * 0.05) << which;
    EXPECT_NEAR(d.cy, sheet.height / 2.0, sheet.height * 0.05) << which;
    EXPECT_LT(AxisDistance(d.angle, 30), 4) << which << ": " << d.angle;
    // The same text at the same size on every sheet, whatever its size.
    EXPECT_NEAR(d.length, Difference(marked.sheets[0], plain.sheets[0]).length, 2) << which;
  }
}

}  // namespace

namespace {

std::string PrintedStream(const std::string& name, const std::string& doc,
                          const std::string& jobJson, CommandRun* run) {
  const std::string docFile = WriteFile(name + ".ps", doc);
  const std::string jobFile = WriteFile(name + ".json", jobJson);
  const std::string out = TempPath(name + ".prn");
  *run = Kvrend("print --job " + jobFile + " --document " + docFile + " -o " + out);
  std::ifstream in(out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A document job is EMF unless it says RAW, so every page gets the per-page request without a
// watermark too, and N-up frames and the last-page flag follow it; a job that says RAW keeps RAW
// and gets no frames.
TEST(DocumentMedia, DocumentJobsAreEmfSoFramesFollowThePerPageRequest) {
  const std::string nup = R"("private": {"pagesPerSheetIndex": 2, "nupPageBorders": 1},
      "features": {"PagesPerSheet": "2"})";
  CommandRun run;
  const std::string emf = PrintedStream("frames", kMixed, "{" + nup + "}", &run);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Count(emf, "/framenup T d"), 5u);
  EXPECT_EQ(Count(emf, "VXDrawWaterMark"), 0u);
  const std::string raw =
      PrintedStream("frames_raw", kMixed, R"({"datatype": "RAW", )" + nup + "}", &run);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Count(raw, "/framenup T d"), 0u);
  // The last page of the document's %%Pages: is the job's last page.
  const std::string last =
      PrintedStream("last", kMixed, R"({"features": {"VXSpeedMech": "On"}})", &run);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Count(last, "/VXLastPage false def"), 4u);
  EXPECT_EQ(Count(last, "/VXLastPage true def"), 1u);
  EXPECT_LT(last.find("%%Page: 5 5"), last.find("/VXLastPage true def"));
  // On N-up the pages keep the job's sheet: no page has a sheet of its own.
  EXPECT_EQ(Count(emf, "% Page media:"), 0u);
  EXPECT_EQ(Count(PrintedStream("media", kMixed, "{}", &run), "% Page media:"), 4u);
}

}  // namespace
