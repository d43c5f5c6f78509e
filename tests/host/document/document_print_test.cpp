// Real documents through the reference core and the plug-in: a ps2write document printed with
// N-up and duplex and read back by Ghostscript, kvrend render's pictures, and the CUPS filter as
// CUPS runs it.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

const std::string kKvrend = BinPath("/kvrend");
const std::string kUel = "\x1b%-12345X";

std::string TempPath(const std::string& name) {
  return UniqueTempPath("doc_" + name);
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

// The PostScript part of a spooled job: from "%!PS" to a closing universal exit sequence.
std::string PostScriptPart(const std::string& spool) {
  const size_t start = spool.find("%!PS");
  if (start == std::string::npos) return {};
  const size_t end = spool.rfind(kUel);
  return spool.substr(start,
                      end == std::string::npos || end < start ? std::string::npos : end - start);
}

// A ps2write document of `pages` pages, each saying "Page number N" (made once per run).
std::string Ps2writeDocument(int pages) {
  const std::string path = TempPath("ps2write_" + std::to_string(pages) + ".ps");
  if (std::filesystem::exists(path)) return path;
  const std::string source = WriteFile(
      "source.ps", "%!PS\n/Helvetica findfont 24 scalefont setfont\n1 1 " + std::to_string(pages) +
                       " {/n exch def 72 700 moveto (Page number ) show n 3 string cvs show\n"
                       "100 100 200 200 rectstroke showpage} for\n");
  const CommandRun made = Shell(
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" + path + " " + source);
  EXPECT_EQ(made.status, 0) << made.out;
  return path;
}

// Ghostscript's text of each sheet of a PostScript program; empty when it failed.
std::vector<std::string> SheetTexts(const std::string& postscript, std::string* log) {
  const std::string ps = WriteFile("sheets.ps", postscript);
  const std::string dir = TempPath("sheets");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const CommandRun run =
      Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=" + dir +
            "/sheet-%d.txt " + ps);
  *log = run.out;
  std::vector<std::string> sheets;
  if (run.status != 0) return sheets;
  for (int i = 1; std::filesystem::exists(dir + "/sheet-" + std::to_string(i) + ".txt"); ++i)
    sheets.push_back(ReadFile(dir + "/sheet-" + std::to_string(i) + ".txt"));
  return sheets;
}

TEST(DocumentPrint, Ps2writePagesLandOnTheRightSheetsTwoUpAndDuplex) {
  const std::string doc = Ps2writeDocument(5);
  const std::string job = WriteFile("nup2.json",
                                    R"({"document": "two-up", "devmode": {"dmDuplex": 2},
          "private": {"pagesPerSheetIndex": 2}, "features": {"PagesPerSheet": "2"}})");
  const std::string out = TempPath("nup2.prn");
  const CommandRun run =
      Shell(kKvrend + " print --job " + job + " --document " + doc + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("5 pages"), std::string::npos) << run.out;
  const std::string ps = PostScriptPart(ReadFile(out));
  EXPECT_NE(ps.find("<</Duplex true"), std::string::npos);
  EXPECT_NE(ps.find("%%Pages: 5"), std::string::npos);

  std::string log;
  const std::vector<std::string> sheets = SheetTexts(ps, &log);
  ASSERT_EQ(sheets.size(), 3u) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
  for (int page = 1; page <= 5; ++page) {
    const std::string text = "Page number " + std::to_string(page);
    for (size_t sheet = 0; sheet < sheets.size(); ++sheet) {
      const bool here = sheet == static_cast<size_t>((page - 1) / 2);
      EXPECT_EQ(sheets[sheet].find(text) != std::string::npos, here)
          << text << " on sheet " << sheet + 1 << ":\n"
          << sheets[sheet];
    }
  }
}

// One input page a sheet: the document's own page count, title and order survive the core's
// structure around them.
TEST(DocumentPrint, OneUpKeepsEveryPageAndTheDocumentsTitle) {
  const std::string doc = WriteFile(
      "titled.ps",
      "%!PS-Adobe-3.0\n%%Title: (Minutes \\(June\\))\n%%For: Ann\n%%Pages: 2\n%%EndComments\n"
      "%%BeginProlog\n/sh {/Helvetica findfont 20 scalefont setfont 72 500 moveto show} def\n"
      "%%EndProlog\n%%Page: 1 1\n(First sheet) sh showpage\n"
      "%%Page: 2 2\n(Second sheet) sh initgraphics erasepage showpage\n%%Trailer\n%%EOF\n");
  const std::string out = TempPath("titled.prn");
  const CommandRun run = Shell(kKvrend + " print --document " + doc + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string ps = PostScriptPart(ReadFile(out));
  EXPECT_NE(ps.find("%%Title: (Minutes \\(June\\))"), std::string::npos);
  std::string log;
  const std::vector<std::string> sheets = SheetTexts(ps, &log);
  ASSERT_EQ(sheets.size(), 2u) << log;
  EXPECT_NE(sheets[0].find("First sheet"), std::string::npos);
  EXPECT_NE(sheets[1].find("Second sheet"), std::string::npos);  // erasepage held back
  // The owner: the document's own when the job names none, the job's when it does.
  EXPECT_NE(ps.find("%%For: (Ann)"), std::string::npos);
  const std::string job = WriteFile("owned.json", R"({"user": "jdoe"})");
  const CommandRun owned =
      Shell(kKvrend + " print --job " + job + " --document " + doc + " -o " + out);
  ASSERT_EQ(owned.status, 0) << owned.out;
  const std::string ownedPs = PostScriptPart(ReadFile(out));
  EXPECT_NE(ownedPs.find("%%For: (jdoe)"), std::string::npos);
  EXPECT_EQ(ownedPs.find("%%For: (Ann)"), std::string::npos);
}

// A document without DSC is one opaque page: its own showpage ends each sheet, and the core's
// page end adds no empty one; a picture that never calls showpage still comes out.
TEST(DocumentPrint, OpaqueDocumentsKeepTheirOwnSheets) {
  struct Case {
    const char* name;
    std::string doc;
    std::vector<std::string> sheets;
  };
  const std::string font = "/Helvetica findfont 20 scalefont setfont\n";
  const Case cases[] = {
      {"three showpages",
       "%!PS\n" + font +
           "72 500 moveto (one) show showpage\n72 500 moveto (two) show showpage\n"
           "72 500 moveto (three) show showpage\n",
       {"one", "two", "three"}},
      {"no showpage",
       "%!PS-Adobe-3.0 EPSF-3.0\n" + font + "72 100 moveto (picture) show\n",
       {"picture"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = TempPath("opaque.prn");
    const CommandRun run =
        Shell(kKvrend + " print --document " + WriteFile("opaque.ps", c.doc) + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.out;
    std::string log;
    const std::vector<std::string> sheets = SheetTexts(PostScriptPart(ReadFile(out)), &log);
    ASSERT_EQ(sheets.size(), c.sheets.size()) << log;
    for (size_t i = 0; i < sheets.size(); ++i)
      EXPECT_NE(sheets[i].find(c.sheets[i]), std::string::npos) << sheets[i];
  }
}

struct BadDocument {
  const char* name;
  std::string bytes;
  int status;
  const char* message;
};

// What the document holds never reaches the printer as PJL, and input that cannot be printed
// ends with a message and status 1, leaving no output file.
TEST(DocumentPrint, BadDocumentsEndWithAMessage) {
  const std::vector<BadDocument> cases = {
      {"empty", "", 1, "the document is empty"},
      {"universal exit first",
       kUel + "@PJL SET HOLD=ON\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n%%Page: 1 1\n"
              "showpage\n%%EOF\n",
       1, "universal exit sequence"},
      {"universal exit in a page",
       "%!PS-Adobe-3.0\n%%Page: 1 1\nshowpage\n" + kUel + "@PJL SET COPIES=50\n%%EOF\n", 1,
       "universal exit sequence"},
      {"PDF", "%PDF-1.7\n1 0 obj\n", 1, "a PDF document"},
      {"no DSC", "%!PS\n/Helvetica findfont 9 scalefont setfont 9 9 moveto (x) show showpage\n", 0,
       "not a DSC-conforming document"},
      {"page count that lies",
       "%!PS-Adobe-3.0\n%%Pages: 7\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n", 0,
       "says 7 pages; it has 1"},
  };
  for (const BadDocument& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = WriteFile("bad.ps", c.bytes);
    const std::string out = TempPath("bad.prn");
    std::filesystem::remove(out);
    const CommandRun run = Shell(kKvrend + " print --document " + doc + " -o " + out);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    if (c.status == 0) {
      // Only the header's own universal exit, at the start of the stream.
      EXPECT_EQ(ReadFile(out).find(kUel.substr(1), kUel.size()), std::string::npos);
    }
  }
}

// A 64 MiB line in a page that never ends is copied through a fixed buffer: the peak stays
// near that of a one-line page (compared, not absolute, so a sanitizer's own memory is no matter).
TEST(DocumentPrint, LongLineAndEndlessPageStayWithinBoundedMemory) {
  const auto peakOf = [](const CommandRun& r) {
    const size_t at = r.out.find("peak ");
    return at == std::string::npos ? -1L : std::stol(r.out.substr(at + 5));
  };
  const CommandRun small = Shell(
      "{ printf '%%!PS-Adobe-3.0\\n%%%%Page: 1 1\\nx\\n' | "
      "/usr/bin/time -f 'peak %M KiB' " +
      kKvrend + " print --document - | wc -c; }");
  ASSERT_EQ(small.status, 0) << small.out;
  const CommandRun run = Shell(
      "{ (printf '%%!PS-Adobe-3.0\\n%%%%Page: 1 1\\n'; head -c 67108864 /dev/zero | tr "
      "'\\0' x) | /usr/bin/time -f 'peak %M KiB' " +
      kKvrend + " print --document - | wc -c; }");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("ends inside page 1"), std::string::npos) << run.out;
  ASSERT_GT(peakOf(small), 0) << small.out;
  ASSERT_GT(peakOf(run), 0) << run.out;
  EXPECT_LT(peakOf(run) - peakOf(small), 24 * 1024) << small.out << run.out;
  // Every byte went out: wc's count, the last line, is the line and the core's structure.
  const size_t last = run.out.rfind('\n', run.out.size() - 2);
  EXPECT_GT(std::stoull(run.out.substr(last == std::string::npos ? 0 : last + 1)), 67108864u);
}

struct Picture {
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgb;
  bool Dark(png_uint_32 x, png_uint_32 y) const {
    const png_byte* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return p[0] + p[1] + p[2] < 3 * 128;
  }
  // Any ink: a thin line scaled down from the job's resolution shows gray, as it prints.
  bool Inked(png_uint_32 x, png_uint_32 y) const {
    const png_byte* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return p[0] + p[1] + p[2] < 3 * 240;
  }
};

bool ReadPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = image.width;
  picture->height = image.height;
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// A document of wide pages makes the job landscape: its pages run up the portrait sheet, top at
// the sheet's left, as the core's own landscape pages do, so nothing of them is cut off.
TEST(RenderCommand, WideDocumentPagesRunUpTheSheet) {
  const std::string source =
      WriteFile("wide_source.ps",
                "%!PS\n<< /PageSize [842 595] >> setpagedevice\n"
                "600 100 200 200 rectstroke 72 500 moveto /Helvetica findfont 24 scalefont setfont "
                "(Wide) show showpage\n");
  const std::string doc = TempPath("wide.ps");
  ASSERT_EQ(
      Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" + doc + " " + source)
          .status,
      0);
  const std::string dir = TempPath("wide");
  std::filesystem::remove_all(dir);
  const CommandRun run = Shell(kKvrend + " render --document " + doc + " -r 20 -o " + dir);
  ASSERT_EQ(run.status, 0) << run.out;
  Picture picture;
  ASSERT_TRUE(ReadPng(dir + "/page-001.png", &picture));
  EXPECT_EQ(picture.width, 165u);  // the A4 sheet, portrait
  // Scaled down from 160 dpi, the last part row is dropped.
  EXPECT_NEAR(picture.height, 234u, 1u);
  // The square's left side (page y = 100) lies 295 pt from the sheet's left, between 42 and
  // 242 pt from its top (page x = 800 ... 600).
  bool side = false;
  for (png_uint_32 x = 80; x <= 85; ++x) side = side || picture.Inked(x, 39);
  EXPECT_TRUE(side);
  EXPECT_FALSE(picture.Inked(110, 39));  // inside the square
}

// The default job's three A4 pages as pictures: A4 at 50 dpi, and the frame the core draws just
// inside the printable area.
TEST(RenderCommand, DefaultJobMakesOnePicturePerPage) {
  const std::string dir = TempPath("render");
  std::filesystem::remove_all(dir);
  const CommandRun run = Shell(kKvrend + " render -r 50 -o " + dir);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("3 pages rendered"), std::string::npos) << run.out;
  for (int page = 1; page <= 3; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03d.png", page);
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + name, &picture)) << name;
    EXPECT_EQ(picture.width, 413u);         // 595 pt
    EXPECT_NEAR(picture.height, 585u, 1u);  // 842 pt (scaled down from 400 dpi)
    // The frame's left and right bars cross the middle row near the edges, nothing between.
    const png_uint_32 y = picture.height / 2;
    bool left = false, right = false, between = false;
    for (png_uint_32 x = 0; x < 20; ++x) left = left || picture.Inked(x, y);
    for (png_uint_32 x = picture.width - 20; x < picture.width; ++x)
      right = right || picture.Inked(x, y);
    for (png_uint_32 x = 20; x < picture.width - 20; ++x) between = between || picture.Inked(x, y);
    EXPECT_TRUE(left && right && !between) << name;
    EXPECT_FALSE(picture.Dark(picture.width / 2, picture.height * 4 / 5)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/page-004.png"));
}

TEST(RenderCommand, GhostscriptErrorsNameThePage) {
  const std::string doc = WriteFile(
      "broken.ps", "%!PS-Adobe-3.0\n%%Page: 1 1\nshowpage\n%%Page: 2 2\nnosuchoperator\n%%EOF\n");
  const CommandRun run =
      Shell(kKvrend + " render --document " + doc + " -r 10 -o " + TempPath("broken-%d.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("stopped on page 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("nosuchoperator"), std::string::npos) << run.out;
  EXPECT_EQ(Shell(kKvrend + " render -r 10").status, 2);  // no -o
}

// The CUPS filter as CUPS runs it: a program named for the filter (through a link), the five
// arguments, the document on standard input and CUPS's environment.
TEST(CupsFilter, RunsAsCupsRunsIt) {
  const std::string link = TempPath("kvrend-cups-filter");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(kKvrend, link);
  const std::string doc = Ps2writeDocument(5);
  const std::string out = TempPath("cups.out"), err = TempPath("cups.err");
  const std::string env =
      "env CONTENT_TYPE=application/postscript PPD=" + TempPath("none.ppd") +
      " DEVICE_URI=socket://printer.example:9100 KVREND_PLUGIN=" + BinPath("/libkvrend01.so ");
  const CommandRun run = Shell(
      "(" + env + link +
      " 77 alice 'Budget 2027' 1 'sides=two-sided-long-edge number-up=2 media=iso_a4_210x297mm "
      "kv-watermarkText=\"DRAFT copy\" kv-noSuchSetting=3' < " +
      doc + " > " + out + " 2> " + err + ")");
  const std::string messages = ReadFile(err);
  ASSERT_EQ(run.status, 0) << messages;
  const std::string stream = ReadFile(out);
  // The job stream: the plug-in's PJL header, every line a PJL command, then the PostScript.
  ASSERT_EQ(stream.compare(0, kUel.size(), kUel), 0) << stream.substr(0, 80);
  const std::string enter = "@PJL ENTER LANGUAGE=POSTSCRIPT\n";
  const size_t ps = stream.find("%!PS-Adobe-3.0");
  ASSERT_NE(ps, std::string::npos);
  ASSERT_GE(ps, kUel.size() + enter.size());
  EXPECT_EQ(stream.compare(ps - enter.size(), enter.size(), enter), 0);
  for (size_t line = kUel.size(); line < ps; line = stream.find('\n', line) + 1)
    EXPECT_EQ(stream.compare(line, 5, "@PJL "), 0) << stream.substr(line, 40);
  EXPECT_NE(stream.find("%%Title: (Budget 2027)"), std::string::npos);
  EXPECT_NE(stream.find("%%For: (alice)"), std::string::npos);
  EXPECT_NE(stream.find("<</Duplex true"), std::string::npos);
  EXPECT_NE(stream.find("2 1 definenup"), std::string::npos);
  // One PAGE: line per sheet: five pages two up are three sheets.
  for (int sheet = 1; sheet <= 3; ++sheet)
    EXPECT_NE(messages.find("PAGE: " + std::to_string(sheet) + " 1\n"), std::string::npos)
        << messages;
  EXPECT_EQ(messages.find("PAGE: 4"), std::string::npos) << messages;
  EXPECT_NE(messages.find("WARNING: option kv-noSuchSetting=3 ignored"), std::string::npos)
      << messages;
  EXPECT_EQ(messages.find("ERROR:"), std::string::npos) << messages;

  std::string log;
  EXPECT_EQ(SheetTexts(PostScriptPart(stream), &log).size(), 3u) << log;

  // A broken document: ERROR: and status 1.
  const CommandRun broken = Shell("{ printf '' | " + env + link + " 78 alice t 1 '' >/dev/null; }");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("ERROR: "), std::string::npos) << broken.out;
  const CommandRun refused =
      Shell("{ printf '\\033%%-12345X@PJL\\n' | " + env + kKvrend + " 79 bob t 1 '' >/dev/null; }");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("ERROR: "), std::string::npos) << refused.out;
}

}  // namespace
