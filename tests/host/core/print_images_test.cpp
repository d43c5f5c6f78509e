// Pictures on job pages through the whole chain: the engine's PNG query, the plug-in's blit
// hook and the core's imaging.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/command_run.h"
#include "support/png_maker.h"
#include "support/temp_path.h"

namespace {

// Every file of this test gets the images_ prefix on a unique temporary path.
std::string TempPath(const std::string& name) {
  return UniqueTempPath("images_" + name);
}

// Standard base64: each 3 input bytes become 4 characters, and a short last group is padded with
// '='. For example "Ma" gives v = 0x4D6100, whose 6-bit groups 19, 22, 4 give "TWE", then one '='.
std::string Base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? k[v & 63] : '=';
  }
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes one byte after each match, so overlapping matches are counted: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A job with three pictures: an RGB file beside the description, an RGBA one and a palette
// one with transparency inline.
std::string WriteJob(const std::string& passthrough) {
  // The RGB picture is written to a file and the job names it by its bare file name, so it has to
  // sit beside the job description.
  std::ofstream(TempPath("rgb.png"), std::ios::binary) << MakePng(SmallRgb());
  PngSpec rgba = SmallRgb();
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  // Two pixels per row at four bytes each; their alpha values are 255, 128, 0 and 255.
  rgba.rows = {{255, 0, 0, 255, 0, 255, 0, 128}, {0, 0, 255, 0, 255, 255, 255, 255}};
  PngSpec palette;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{200, 0, 200}, {0, 160, 0}};
  // Palette entry 1 is fully transparent and entry 0 is opaque.
  palette.transparency = {255, 0};
  palette.rows = {{0, 1}, {1, 0}};
  const std::string name = "rgb.png";
  // The job is pieced together from raw strings: the passthrough flag goes into VXPngPassthrough,
  // and the two inline pictures are base64 with the "base64:" prefix.
  const std::string job = R"({"features": {"VXPngPassthrough": ")" + passthrough +
                          R"("}, "pages": [{"lines": ["Pictures"], "images": [
      {"png": ")" + TempPath("rgb.png").substr(TempPath("rgb.png").rfind('/') + 1) +
                          R"(", "x": 600, "y": 600, "width": 1200, "height": 600},
      {"png": "base64:)" + Base64(MakePng(rgba)) +
                          R"(", "x": 600, "y": 1500, "width": 600, "height": 600},
      {"png": "base64:)" + Base64(MakePng(palette)) +
                          R"(", "x": 1500, "y": 1500, "width": 600, "height": 600}]}]})";
  const std::string path = TempPath("job-" + passthrough + ".json");
  std::ofstream(path) << job;
  return path;
}

// Each run must draw all three pictures with colorimage, and only with passthrough TRUE does one
// "% PNG source" comment appear. The PostScript part from "%!PS-Adobe-3.0" onward is then run
// through Ghostscript, which must succeed silently.
TEST(PrintImages, EveryPictureIsImagedAndOnlyAFailedDecodeReachesTheCoreAsPng) {
  struct Case {
    const char* passthrough;
    size_t pngSources;
  } const cases[] = {{"TRUE", 1}, {"FALSE", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passthrough);
    const std::string out = TempPath(std::string("out-") + c.passthrough + ".prn");
    const CommandRun run = Kvrend("print --job " + WriteJob(c.passthrough) + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string s = ReadFile(out);
    EXPECT_EQ(Count(s, " 3 colorimage\r\n"), 3u);
    EXPECT_EQ(Count(s, "% PNG source\r\n"), c.pngSources);
    // Everything before this marker is dropped, so Ghostscript gets only the PostScript.
    const size_t ps = s.find("%!PS-Adobe-3.0");
    ASSERT_NE(ps, std::string::npos);
    std::ofstream(out + ".ps", std::ios::binary) << s.substr(ps);
    // The nullpage device draws nothing, so any output here comes from interpreting the
    // PostScript.
    const CommandRun gs = Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + out + ".ps");
    EXPECT_EQ(gs.status, 0) << gs.out;
    EXPECT_EQ(gs.out, "");
  }
}

// Each bad picture entry must fail the print with status 1 and a message starting with its JSON
// path; for the missing file only that path prefix is checked.
TEST(PrintImages, BadPictureReferencesNameTheirPath) {
  const std::string job = TempPath("bad.json");
  struct Case {
    const char* image;
    const char* message;
  } const cases[] = {
      {R"({"png": "base64:@@@@", "x": 0, "y": 0, "width": 1, "height": 1})",
       "$.pages[0].images[0].png: not valid base64"},
      {R"({"png": "missing.png", "x": 0, "y": 0, "width": 1, "height": 1})",
       "$.pages[0].images[0].png: "},
      {R"({"png": "base64:", "x": 0, "y": 0, "width": 0, "height": 1})",
       "$.pages[0].images[0].width: expected a number from 1"},
      {R"({"png": "base64:", "x": 0, "y": 0, "height": 1})",
       "$.pages[0].images[0]: missing key \"width\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    // Each case overwrites the same job file with a single page holding only the bad picture.
    std::ofstream(job) << R"({"pages": [{"images": [)" << c.image << "]}]}";
    const CommandRun run = Kvrend("print --job " + job + " -o " + TempPath("bad.prn"));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
}

// A picture the engine cannot decode fails its StretchBlt as it would for an application: the
// core warns, naming the page, leaves the picture out and prints the job's pages.
TEST(PrintImages, UndecodablePicturesAreWarnedOfAndTheJobGoesOn) {
  // Keeps only the first half of a valid PNG.
  std::string truncated = MakePng(SmallRgb());
  truncated.resize(truncated.size() / 2);
  const std::string job = TempPath("undecodable.json");
  // Page two holds two pictures the engine cannot decode ("AAAA" and the truncated PNG) and one
  // good one; pages one and three have only text.
  std::ofstream(job) << R"({"pageCount": 3, "pages": [{"lines": ["One"]},
      {"lines": ["Two"], "images": [
        {"png": "base64:AAAA", "x": 0, "y": 0, "width": 100, "height": 100},
        {"png": "base64:)" + Base64(truncated) +
                            R"(", "x": 0, "y": 0, "width": 100, "height": 100},
        {"png": "base64:)" + Base64(MakePng(SmallRgb())) +
                            R"(", "x": 600, "y": 600, "width": 600, "height": 600}]},
      {"lines": ["Three"]}]})";
  for (const char* passthrough : {"TRUE", "FALSE"}) {
    SCOPED_TRACE(passthrough);
    const std::string out = TempPath(std::string("undecodable-") + passthrough + ".prn");
    const CommandRun run = Kvrend("print --job " + job + " -o " + out + " --debug-output");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("warning: page 2: the picture is not a PNG the core can read; the "
                           "picture is left out"),
              std::string::npos)
        << run.out;
    // A first match differing from the last means at least two warnings for page two, one for each
    // bad picture.
    EXPECT_NE(run.out.find("warning: page 2: "), run.out.rfind("warning: page 2: ")) << run.out;
    // Page one holds no picture, so it must have no warning.
    EXPECT_EQ(run.out.find("warning: page 1"), std::string::npos) << run.out;
    const std::string s = ReadFile(out);
    EXPECT_EQ(Count(s, " 3 colorimage\r\n"), 1u);  // the good picture
    // All three pages are still printed despite the failed pictures.
    EXPECT_EQ(Count(s, "%%Page: "), 3u);
  }
}

}  // namespace
