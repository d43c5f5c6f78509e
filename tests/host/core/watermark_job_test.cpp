// Watermarked jobs through kvrend print --annotate: where the watermark's pieces land.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"

namespace {

// Writes the job to a file of its own, prints it with the annotate option and returns the
// command's output. A non-zero status is only an EXPECT failure, so the caller still gets whatever
// text was written and its own checks run.
std::string Annotated(const std::string& name, const std::string& job) {
  const std::string file = UniqueTempPath("wmjob_" + name + ".json");
  std::ofstream(file) << job;
  const CommandRun run = Kvrend("print --annotate --job " + file);
  EXPECT_EQ(run.status, 0) << run.out;
  return run.out;
}

// Searching again from one character past each match counts overlapping matches too: "aaa" holds
// "aa" twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Builds a three-page job with one "Body text" line and "DRAFT" as the watermark. pageExtra is
// spliced into the page object after its lines, and extra goes after the private object at the top
// level, so each must start with a comma.
std::string Job(const std::string& datatype, const std::string& extra = "",
                const std::string& pageExtra = "") {
  return R"({"datatype": ")" + datatype +
         R"(", "pageCount": 3, "pages": [{"lines": ["Body text"])" + pageExtra +
         R"(}], "private": {"watermarkEnabled": 1, "watermarkText": "DRAFT"})" + extra + "}";
}

// One procset definition and one watermark invocation per page (three each), but the pattern
// dictionary only once in the whole stream.
TEST(WatermarkJob, ProcsetEveryPagePatternOnceCaptureAroundTheText) {
  const std::string out = Annotated("emf", Job("EMF"));
  EXPECT_EQ(Count(out, "/VXDrawWaterMarkFirst {"), 3u);
  EXPECT_EQ(Count(out, "<</PaintType 2 /PatternType 1"), 1u);
  EXPECT_EQ(Count(out, "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast"), 3u);
  // find returns the first match, so these positions and the order checks below are all about the
  // first page's capture, text and restore.
  const size_t capture = out.find("/vxcount 0 def");
  const size_t text = out.find("(DRAFT)");
  const size_t restore = out.find("/S { show } def");
  ASSERT_NE(capture, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  ASSERT_NE(restore, std::string::npos);
  EXPECT_LT(capture, text);
  EXPECT_LT(text, restore);
  EXPECT_EQ(Count(out, "/vxcount 0 def"), 3u);
  EXPECT_EQ(Count(out, "/S { show } def"), 3u);
}

TEST(WatermarkJob, NothingOnARawJob) {
  const std::string out = Annotated("raw", Job("RAW"));
  EXPECT_EQ(out.find("VXDrawWaterMarkFirst"), std::string::npos);
  EXPECT_EQ(out.find("/vxcount"), std::string::npos);
}

// TextAsBlack turns the red line black, but white text and text on an opaque background keep their
// own colour.
TEST(WatermarkJob, TextAsBlackKeepsWhiteAndOpaqueText) {
  const std::string features = R"(, "features": {"TextAsBlack": "TRUE"})";
  const struct {
    const char* name;
    const char* page;
    const char* colour;
  } cases[] = {
      {"red", R"(, "textColor": 255)", "gsave 0 0 0 kvrgb (Body text)"},
      {"white", R"(, "textColor": 16777215)", "gsave 1 1 1 kvrgb (Body text)"},
      {"opaque", R"(, "textColor": 255, "opaqueText": true)", "gsave 1 0 0 kvrgb (Body text)"},
  };
  for (const auto& c : cases) {
    const std::string out = Annotated(c.name, Job("EMF", features, c.page));
    EXPECT_NE(out.find(c.colour), std::string::npos) << c.name;
  }
  // Without the feature the colour stays.
  const std::string out = Annotated("plain_red", Job("EMF", "", R"(, "textColor": 255)"));
  EXPECT_NE(out.find("gsave 1 0 0 kvrgb (Body text)"), std::string::npos);
}

// Escape 3885 after three of the watermark's five characters: the capture ends early, the
// restore text follows the captured run at once, and the page's later text comes after it.
TEST(WatermarkJob, ACaptureEndedEarlyWritesTheRestoreText) {
  const std::string out = Annotated(
      "ended", Job("EMF", "", R"(, "escapes": [{"escape": 3885, "afterWatermarkGlyphs": 3}])"));
  // "(DRA)" is the captured run of three of the five characters. The escape's answer line marks
  // where the application's escape was handled.
  const size_t capture = out.find("/vxcount 0 def");
  const size_t text = out.find("(DRA)");
  const size_t restore = out.find("plug-in, route A/B (DrvWriteSPBuf) in DrvEscape");
  const size_t answer = out.find("-- escape 3885 (input 0 bytes, output 0 bytes) answered 1");
  const size_t later = out.find("(Page 1 of 3)");
  ASSERT_NE(capture, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  ASSERT_NE(restore, std::string::npos);
  ASSERT_NE(later, std::string::npos);
  // The chain runs: capture, partial text, restore written by the plug-in, show restored, escape
  // answered, then the page's later text.
  EXPECT_LT(capture, text);
  EXPECT_LT(text, restore);
  EXPECT_LT(restore, out.find("/S { show } def"));
  EXPECT_LT(out.find("/S { show } def"), answer);
  EXPECT_LT(answer, later);
  EXPECT_LT(later, out.find("(Body text)"));
  // The rest of the text is not drawn, and the plug-in has switched the watermark off: no
  // further capture, no invocation, no procset on later pages.
  EXPECT_EQ(out.find("(FT)"), std::string::npos);
  // After the early end only the first page has a capture, a restore and the procset, and no page
  // invokes the watermark at all.
  EXPECT_EQ(Count(out, "/vxcount 0 def"), 1u);
  EXPECT_EQ(Count(out, "/S { show } def"), 1u);
  EXPECT_EQ(Count(out, "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast"), 0u);
  EXPECT_EQ(Count(out, "/VXDrawWaterMarkFirst {"), 1u);
}

// Without a watermark the same escape goes at the page's start, as every other page escape.
TEST(WatermarkJob, EscapesForTheWatermarkTextGoAtThePageStartWithoutOne) {
  // No watermark and no pageCount, so the job has a single page. afterWatermarkGlyphs has no
  // glyphs to wait for.
  const std::string out =
      Annotated("ended_none", R"({"datatype": "EMF", "pages": [{"lines": ["Body text"], "escapes":
                       [{"escape": 3885, "afterWatermarkGlyphs": 3}]}]})");
  const size_t answer = out.find("-- escape 3885 (input 0 bytes, output 0 bytes) answered 1");
  ASSERT_NE(answer, std::string::npos);
  EXPECT_LT(answer, out.find("(Page 1 of 1)"));
  EXPECT_EQ(out.find("/S { show } def"), std::string::npos);
}

}  // namespace
