// kvrend render's pictures: drawn at the job's own resolution and scaled down, so a light
// watermark shows at any -r; every stored job's PostScript is found and drawn; the pictures are
// moved into place as careful tools write files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/ghostscript.h"
#include "support/temp_path.h"
#include "support/test_folder.h"
#include "support/test_paths.h"
#include "support/watermark_pixels.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvrend = BinPath("/kvrend");

class RenderPicturesTest : public TestFolder {
 protected:
  RenderPicturesTest() : TestFolder("render-") {}
  // `kvrend render ARGS -o DIR`'s first page; an empty page when it failed.
  RgbPage Rendered(const std::string& args, const std::string& folder) const {
    const CommandRun run = Shell(kKvrend + " render " + args + " -o " + Path(folder));
    EXPECT_EQ(run.status, 0) << args << "\n" << run.out;
    RgbPage page;
    EXPECT_TRUE(ReadPng(Path(folder + "/page-001.png"), &page)) << args << "\n" << run.out;
    return page;
  }
};

// Pixels darker than paper white in the region.
long DarkPixels(const RgbPage& page, PixelRegion r) {
  long n = 0;
  for (int y = r.top; y < std::min(r.bottom, page.height); ++y)
    for (int x = r.left; x < std::min(r.right, page.width); ++x)
      if (std::min({page.At(x, y)[0], page.At(x, y)[1], page.At(x, y)[2]}) < 250) ++n;
  return n;
}

// How much ink the region holds: the sum of each pixel's darkness, 0 (white) to 255.
double Ink(const RgbPage& page, PixelRegion r) {
  double ink = 0;
  for (int y = r.top; y < std::min(r.bottom, page.height); ++y)
    for (int x = r.left; x < std::min(r.right, page.width); ++x)
      ink += 255.0 - (page.At(x, y)[0] + page.At(x, y)[1] + page.At(x, y)[2]) / 3.0;
  return ink;
}

// `big` averaged down to width x height, each pixel the mean of the pixels it covers.
RgbPage Shrunk(const RgbPage& big, int width, int height) {
  RgbPage small{width, height, std::vector<unsigned char>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    const int y0 = y * big.height / height, y1 = std::max(y0 + 1, (y + 1) * big.height / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * big.width / width, x1 = std::max(x0 + 1, (x + 1) * big.width / width);
      for (int c = 0; c < 3; ++c) {
        long sum = 0;
        for (int sy = y0; sy < y1; ++sy)
          for (int sx = x0; sx < x1; ++sx) sum += big.At(sx, sy)[c];
        small.rgb[(size_t(y) * width + x) * 3 + c] =
            static_cast<unsigned char>(sum / ((y1 - y0) * (x1 - x0)));
      }
    }
  }
  return small;
}

// The default watermark's density (1, a sparse pattern of device dots) at 72 dpi: drawn at the
// job's 600 dpi and scaled down, it shows as a light grey in the page's centre, and a 300 dpi
// picture averaged down to 72 dpi holds the same watermark.
TEST_F(RenderPicturesTest, ALightWatermarkShowsAtEveryResolution) {
  const std::string page = R"("datatype": "EMF", "pages": [{"lines": ["Watermark test page"]}])";
  const std::string marked = Write("marked.json", "{" + page + R"(, "private": {
      "watermarkEnabled": 1, "watermarkText": "CONFIDENTIAL"}})");
  const std::string plain = Write("plain.json", "{" + page + "}");
  const RgbPage at72 = Rendered("--job " + marked, "marked72");
  const RgbPage plain72 = Rendered("--job " + plain, "plain72");
  const RgbPage at300 = Rendered("--job " + marked + " -r 300", "marked300");
  ASSERT_NEAR(at72.width, 595, 1);  // A4
  ASSERT_NEAR(at72.height, 842, 1);
  ASSERT_NEAR(at300.width, 2480, 1);
  ASSERT_EQ(plain72.height, at72.height);
  const PixelRegion centre{at72.width / 4, at72.height / 4, at72.width * 3 / 4,
                           at72.height * 3 / 4};
  EXPECT_EQ(DarkPixels(plain72, centre), 0);
  EXPECT_GT(DarkPixels(at72, centre), 2000) << "the watermark is not seen at 72 dpi";
  const Blob mark = Difference(at72, plain72);
  EXPECT_NEAR(mark.cx, at72.width / 2.0, at72.width * 0.05);
  EXPECT_NEAR(mark.cy, at72.height / 2.0, at72.height * 0.05);
  EXPECT_GT(mark.r, 150) << "density 1 is a light grey, not black";

  const RgbPage down = Shrunk(at300, at72.width, at72.height);
  const Blob downMark = Difference(down, plain72, centre);
  const Blob mark72 = Difference(at72, plain72, centre);
  EXPECT_NEAR(downMark.cx, mark72.cx, 2.0);
  EXPECT_NEAR(downMark.cy, mark72.cy, 2.0);
  EXPECT_NEAR(Ink(down, centre), Ink(at72, centre), Ink(at72, centre) * 0.15);
  double difference = 0;
  for (int y = centre.top; y < centre.bottom; ++y)
    for (int x = centre.left; x < centre.right; ++x)
      for (int c = 0; c < 3; ++c) difference += std::abs(down.At(x, y)[c] - at72.At(x, y)[c]);
  const double pixels = double(centre.right - centre.left) * (centre.bottom - centre.top) * 3;
  EXPECT_LT(difference / pixels, 4.0) << "the 300 dpi picture differs from the 72 dpi one";
}

// A stored job on a product-class-1 printer, whose PostScript starts after the PJL with the
// plug-in's comments and "%%!PS-Adobe-3.0"; PostScript after a bare universal exit; and what
// draws no page.
TEST_F(RenderPicturesTest, EveryStoredJobRendersAndNoPageIsAFailure) {
  const std::string stored = Write("stored.json", R"({"document": "Payroll March.xlsx",
      "devmode": {"dmPaperSize": 1, "dmFormName": "Letter"},
      "private": {"jobStorageMode": 1, "jobName": "Payroll"},
      "features": {"JobRetention": "Installed", "ProductClass": "VXMFD"},
      "pages": [{"lines": ["Payroll summary", "Held at the printer until released."]}]})");
  ASSERT_EQ(Shell(kKvrend + " print --job " + stored + " -o " + Path("stored.prn")).status, 0);
  const std::string spool = Read("stored.prn");
  ASSERT_NE(spool.find("@PJL SET HOLD=PROOF"), std::string::npos);
  ASSERT_NE(spool.find("@PJL ENTER LANGUAGE=POSTSCRIPT\n%%Title:"), std::string::npos);
  ASSERT_NE(spool.find("\r\n%%!PS-Adobe-3.0"), std::string::npos);

  const std::string uel = "\x1b%-12345X";
  const std::string drawn = "/Helvetica findfont 40 scalefont setfont 100 600 moveto (Held) show";
  Write("bare.prn", uel + "%!PS\n" + drawn + " showpage\n" + uel);
  Write("nopage.prn", uel + "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS\n" + drawn + "\n" + uel);
  Write("nops.prn", uel + "@PJL SET HOLD=ON\n" + uel);
  struct Case {
    std::string args;
    int status;
    std::string text;
  } const cases[] = {
      {"--job " + stored, 0, "1 page rendered at 72 dpi (from 576 dpi)"},
      {"--spool " + Path("stored.prn") + " -r 100", 0, "1 page rendered at 100 dpi (from 600 dpi)"},
      {"--spool " + Path("bare.prn"), 0, "1 page rendered"},
      {"--spool " + Path("nopage.prn"), 1, "nopage.prn: the PostScript printed no page"},
      {"--spool " + Path("nops.prn"), 1, "no PostScript after the PJL header"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = "pages" + std::to_string(++n);
    const CommandRun run = Shell(kKvrend + " render " + c.args + " -o " + Path(folder));
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
    RgbPage page;
    const bool png = ReadPng(Path(folder + "/page-001.png"), &page);
    EXPECT_EQ(png, c.status == 0) << c.args;
    if (png) {
      EXPECT_GT(DarkPixels(page, {0, 0, page.width, page.height / 2}), 200)
          << c.args << ": nothing drawn";
    }
  }
}

// Ghostscript ended by a signal (here a file-size limit on its picture) is a failure that says
// so and leaves no picture.
TEST_F(RenderPicturesTest, GhostscriptEndedBySignalIsAFailure) {
  Write("bare.prn",
        "%!PS\n/Helvetica findfont 40 scalefont setfont 100 600 moveto (Held) show "
        "showpage\n");
  const CommandRun run = Shell("sh -c 'ulimit -f 2; exec " + kKvrend + " render --spool " +
                               Path("bare.prn") + " -o " + Path("limited") + "'");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("kvrend render: gs was ended by signal " + std::to_string(SIGXFSZ) + " ("),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::is_empty(Path("limited")));
}

// Pictures are drawn aside and moved into place: a link or FIFO planted under a picture's name
// is replaced, never followed or opened, and no drawing folder is left.
TEST_F(RenderPicturesTest, PlantedNamesAreReplacedNeverFollowed) {
  Write("victim", "victim");
  fs::create_directories(Path("pages"));
  fs::create_symlink(Path("victim"), Path("pages/page-001.png"));
  ASSERT_EQ(mkfifo(Path("pages/page-002.png").c_str(), 0600), 0);
  Write("pages/page-003.png", "previous");
  const CommandRun run = Shell("timeout 60 " + kKvrend + " render -o " + Path("pages"));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("3 pages rendered"), std::string::npos) << run.out;
  EXPECT_EQ(Read("victim"), "victim");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("pages"))) {
    names.push_back(entry.path().filename().string());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << names.back();
    RgbPage page;
    EXPECT_TRUE(ReadPng(entry.path().string(), &page)) << names.back();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page-001.png", "page-002.png", "page-003.png"}));
}

// A full file system: the page that could not be written is named with the reason, and the
// previous pictures stay as they were.
TEST_F(RenderPicturesTest, AFullFileSystemNamesThePageAndKeepsThePreviousPictures) {
  fs::create_directories(Path("small"));
  if (geteuid() != 0 ||
      Shell("mount -t tmpfs -o size=64k tmpfs " + Path("small") + " 2>/dev/null").status != 0)
    GTEST_SKIP() << "a small file system needs mounting one";
  fs::create_directories(Path("small/pages"));
  Write("small/pages/page-001.png", "previous");
  Shell("dd if=/dev/zero of=" + Path("small/filler") + " bs=4k 2>/dev/null");
  const CommandRun run = Shell(kKvrend + " render -o " + Path("small/pages"));
  const std::string previous = Read("small/pages/page-001.png");
  const auto left = std::distance(fs::directory_iterator(Path("small/pages")), {});
  EXPECT_EQ(Shell("umount " + Path("small")).status, 0);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Ghostscript stopped on page 1 (exit status 1): "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("(No space left on device)"), std::string::npos) << run.out;
  EXPECT_EQ(previous, "previous");
  EXPECT_EQ(left, 1) << "the drawing folder was left";
}

}  // namespace
