// Watermarked jobs rendered by Ghostscript: the watermark is what differs from the same job
// printed without one.
#include "support/watermark_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command_run.h"
#include "support/ghostscript.h"
#include "support/temp_path.h"

namespace {

// Pages are rendered at 36 dpi, so the pixel counts and the one-pixel tolerances below are at that
// scale.
constexpr int kDpi = 36;

class WatermarkPixelsTest : public ::testing::Test {
 protected:
  // Prints the job through kvrend and renders its PostScript.
  std::vector<RgbPage> Render(const std::string& name, const std::string& job) {
    // All files of one render share a unique base name: job JSON, spooled output, PostScript and
    // page images.
    const std::string base = UniqueTempPath("wm_" + name);
    const std::string jobFile = base + ".json";
    const std::string out = base + ".prn";
    std::ofstream(jobFile) << job;
    const CommandRun run = Kvrend("print --job " + jobFile + " -o " + out);
    EXPECT_EQ(run.status, 0) << run.out;
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string stream = bytes.str();
    // Ghostscript takes the PostScript, not the PJL in front of it.
    const size_t start = stream.find("%!PS-Adobe-3.0");
    EXPECT_NE(start, std::string::npos);
    const std::string ps = base + ".ps";
    // Without the PostScript header the whole stream is passed on, so Ghostscript still runs after
    // the failure above is recorded.
    std::ofstream(ps, std::ios::binary) << stream.substr(start == std::string::npos ? 0 : start);
    auto pages = RenderPages(ps, base + "_", kDpi);
    EXPECT_FALSE(pages.empty()) << name << ": Ghostscript rendered nothing";
    return pages;
  }

  // privateFields goes inside the private object and extra after it at the top level. pageExtra
  // goes inside the page object after its lines. Every page repeats the one "Watermark test page"
  // line.
  static std::string Job(const std::string& privateFields, int pages = 3,
                         const std::string& extra = "", const std::string& pageExtra = "") {
    return R"({"document": "Watermark", "datatype": "EMF", "pageCount": )" + std::to_string(pages) +
           R"(, "pages": [{"lines": ["Watermark test page"])" + pageExtra + R"(}], "private": {)" +
           privateFields + "}" + extra + "}";
  }
  // A 60-point "CONFIDENTIAL" at a fixed 30 degrees with density 8. more is appended inside the
  // private object, so it must begin with a comma.
  static std::string Marked(const std::string& more = "") {
    return R"("watermarkEnabled": 1, "watermarkText": "CONFIDENTIAL", "watermarkSize": 60,
              "watermarkAngleMode": 1, "watermarkAngle": 30, "watermarkDensity": 8)" +
           more;
  }
  static std::string Plain(const std::string& more = "") {
    return R"("watermarkEnabled": 0)" + more;
  }
};

TEST_F(WatermarkPixelsTest, EveryPageCarriesTheSameWatermarkAtItsAngleInTheCentre) {
  const auto marked = Render("all", Job(Marked()));
  const auto plain = Render("all_plain", Job(Plain()));
  ASSERT_EQ(marked.size(), 3u);
  ASSERT_EQ(plain.size(), 3u);
  // Subtracting the plain render of the same job leaves only the watermark's pixels. The first
  // page sets the reference for the others.
  const Blob first = Difference(marked[0], plain[0]);
  ASSERT_GT(first.count, 500);
  for (size_t i = 0; i < marked.size(); ++i) {
    const Blob b = Difference(marked[i], plain[i]);
    // Each page must match the first within 2% of its pixel count (1000 pixels allows 20) and one
    // pixel of its centroid.
    EXPECT_NEAR(b.count, first.count, first.count / 50.0) << "page " << i + 1;
    EXPECT_NEAR(b.cx, first.cx, 1.0) << "page " << i + 1;
    EXPECT_NEAR(b.cy, first.cy, 1.0) << "page " << i + 1;
    // AxisDistance compares orientations, so the blob's axis must lie within 3 degrees of 30.
    EXPECT_LT(AxisDistance(b.angle, 30), 3.0) << "page " << i + 1 << ": " << b.angle;
    EXPECT_NEAR(b.cx, marked[i].width / 2.0, marked[i].width * 0.05) << "page " << i + 1;
    EXPECT_NEAR(b.cy, marked[i].height / 2.0, marked[i].height * 0.05) << "page " << i + 1;
    // The mean channel sum below 180 keeps the blob near black.
    EXPECT_LT(b.r + b.g + b.b, 3 * 60.0) << "a gray watermark of density 8 is black";
  }
}

TEST_F(WatermarkPixelsTest, FirstPageOnly) {
  const auto marked = Render("first", Job(Marked(R"(, "watermarkFirstPageOnly": 1)"), 2));
  const auto plain = Render("first_plain", Job(Plain(), 2));
  ASSERT_EQ(marked.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_GT(Difference(marked[0], plain[0]).count, 500);
  // With first-page-only, the second page must be pixel-identical to the plain render.
  EXPECT_EQ(Difference(marked[1], plain[1]).count, 0);
}

TEST_F(WatermarkPixelsTest, MirrorImageMirrorsTheAngle) {
  const auto marked = Render("mirror", Job(Marked(R"(, "mirrorImage": 1)"), 1));
  const auto plain = Render("mirror_plain", Job(Plain(R"(, "mirrorImage": 1)"), 1));
  ASSERT_FALSE(marked.empty());
  ASSERT_FALSE(plain.empty());
  const Blob b = Difference(marked[0], plain[0]);
  ASSERT_GT(b.count, 500);
  // Mirroring reflects the 30-degree axis to 180 - 30 = 150. The centre stays horizontally in the
  // middle.
  EXPECT_LT(AxisDistance(b.angle, 150), 3.0) << b.angle;
  EXPECT_NEAR(b.cx, marked[0].width / 2.0, marked[0].width * 0.05);
}

TEST_F(WatermarkPixelsTest, ColourWatermarkOnAColourJob) {
  const std::string colour = R"(, "colorCapability": 2, "watermarkColorChoice": 1)";
  const std::string colourJob = R"(, "devmode": {"dmColor": 2})";
  const auto marked = Render("colour", Job(Marked(colour), 1, colourJob));
  const auto plain = Render("colour_plain", Job(Plain(colour), 1, colourJob));
  ASSERT_FALSE(marked.empty());
  ASSERT_FALSE(plain.empty());
  const Blob b = Difference(marked[0], plain[0]);
  ASSERT_GT(b.count, 500);
  // With a colour capability, a colour choice and a colour devmode, the watermark comes out red: a
  // high red mean and low green and blue.
  EXPECT_GT(b.r, 200.0);
  EXPECT_LT(b.g, 60.0);
  EXPECT_LT(b.b, 60.0);
}

TEST_F(WatermarkPixelsTest, BookletSideCarriesBothCells) {
  const std::string request =
      R"(, "watermarkRequest": {"pageCount": 8, "cellFlags": 3, "position1Page": 1,
                                "position2Page": 8})";
  const auto marked = Render("booklet", Job(Marked(R"(, "booklet": 1)"), 1, "", request));
  const auto plain = Render("booklet_plain", Job(Plain(R"(, "booklet": 1)"), 1, "", request));
  ASSERT_FALSE(marked.empty());
  ASSERT_FALSE(plain.empty());
  const Blob b = Difference(marked[0], plain[0]);
  ASSERT_GT(b.count, 200);
  // Both cells are flagged in the request, so each half of the sheet must hold more than a quarter
  // of the watermark's pixels.
  EXPECT_GT(b.upper, b.count / 4) << "Position1, the upper half";
  EXPECT_GT(b.lower, b.count / 4) << "Position2, the lower half";
}

// An application that ends the capture early (escape 3885 after three of the text's characters)
// gets the show operators back: the page's later text is drawn as on a page without a
// watermark, and the watermark, which the plug-in then switches off, is drawn nowhere.
TEST_F(WatermarkPixelsTest, ACaptureEndedEarlyLeavesThePagesTextDrawn) {
  const std::string abort = R"(, "escapes": [{"escape": 3885, "afterWatermarkGlyphs": 3}])";
  const auto ended = Render("ended", Job(Marked(), 2, "", abort));
  const auto plain = Render("ended_plain", Job(Plain(), 2));
  // A job with no lines at all. Its difference from the ended job isolates the page's own line.
  const auto blank =
      Render("ended_blank", R"({"document": "Watermark", "datatype": "EMF", "pageCount": 2,
                         "pages": [{"lines": []}], "private": {"watermarkEnabled": 0}})");
  ASSERT_EQ(ended.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(blank.size(), 2u);
  for (size_t i = 0; i < ended.size(); ++i) {
    // Zero difference from the plain job: no watermark pixels on either page, and the later text
    // drawn just as without one.
    EXPECT_EQ(Difference(ended[i], plain[i]).count, 0) << "page " << i + 1;
    // The page's own line is there (it is what differs from a page without lines).
    const Blob line = Difference(ended[i], blank[i]);
    EXPECT_GT(line.count, 20) << "page " << i + 1;
    // The line's centroid lies within the first quarter of the page height, so this blob is the
    // text line and not a centred watermark.
    EXPECT_LT(line.cy, ended[i].height / 4.0) << "page " << i + 1;
  }
}

}  // namespace
