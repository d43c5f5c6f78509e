// The print processor's per-page request (escape 3883) on every page of an EMF job: its fields
// for plain, N-up and booklet sides, and what it makes the plug-in write without a watermark
// (page borders, the last-page flag).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/watermark_request.h"
#include "support/command_run.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"

namespace {

// Copies four bytes at `offset` in the host's byte order; memcpy also avoids an unaligned read
// from the byte array.
uint32_t U32(const std::array<BYTE, host::kWatermarkRequestBytes>& r, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, r.data() + offset, 4);
  return v;
}
uint16_t U16(const std::array<BYTE, host::kWatermarkRequestBytes>& r, size_t offset) {
  uint16_t v = 0;
  std::memcpy(&v, r.data() + offset, 2);
  return v;
}

// The flags field holds 2 when Position1 names a page within the count and 1 when Position2 does.
// For example, booklet {6, 1} of a 5-page job leaves 6 blank, so only Position2's 1 is set. A
// plain side puts its page in Position1 and 0 in Position2, which gives 2.
TEST(PageRequest, SidesFillTheFieldsAsThePrintProcessorDoes) {
  struct Case {
    const char* name;
    host::SheetSide side;
    uint32_t count;
    bool last;
    uint32_t pageNumber, position1, position2, flags;
  };
  const Case cases[] = {
      {"plain first page", {1, false, {1}}, 3, false, 1, 1, 0, 2},
      {"plain last page", {3, false, {3}}, 3, true, 3, 3, 0, 2},
      {"booklet, both cells hold pages", {1, true, {8, 1}}, 8, false, 1, 8, 1, 3},
      {"booklet, Position1 blank", {1, true, {6, 1}}, 5, false, 1, 6, 1, 1},
      {"booklet, Position2 blank", {2, true, {2, 7}}, 5, true, 2, 2, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same 4960 by 7016 size is passed for both the area and the page, so both pairs of fields
    // must match it.
    const auto facts = host::SideRequestFacts(c.side, c.count, 4960, 7016, 2, c.last);
    const auto r = host::BuildWatermarkRequest(facts);
    EXPECT_EQ(U32(r, 0), 4960u);   // areaWidth
    EXPECT_EQ(U32(r, 4), 7016u);   // areaHeight
    EXPECT_EQ(U32(r, 8), 4960u);   // pageWidth
    EXPECT_EQ(U32(r, 12), 7016u);  // pageHeight
    EXPECT_EQ(U16(r, 16), 2u);     // secondOrientation
    EXPECT_EQ(U32(r, 20), c.count);
    // Position2 is stored at offset 24, before Position1 at 28.
    EXPECT_EQ(U32(r, 24), c.position2);
    EXPECT_EQ(U32(r, 28), c.position1);
    EXPECT_EQ(U32(r, 32), c.count);  // lastPage: the number of the last page
    EXPECT_EQ(U32(r, 44), c.last ? 1u : 0u);
    EXPECT_EQ(U32(r, 52), c.pageNumber);
    // The 16-bit field at 72 holds 2 in every case here, whichever side is given.
    EXPECT_EQ(U16(r, 72), 2u);
    EXPECT_EQ(U32(r, 76), c.flags);
  }
}

// Entries in `overrides` replace what the side would give. DescribeRequest marks each replaced
// value with "(the job's)".
TEST(PageRequest, JobFieldsOverrideWhatTheSideGives) {
  auto facts = host::SideRequestFacts({1, false, {1}}, 2, 100, 200, 1, false);
  facts.overrides["cellFlags"] = 1;
  facts.overrides["isLastPage"] = 1;
  const auto r = host::BuildWatermarkRequest(facts);
  EXPECT_EQ(U32(r, 76), 1u);
  EXPECT_EQ(U32(r, 44), 1u);
  EXPECT_NE(host::DescribeRequest(facts).find("cellFlags 1 (the job's)"), std::string::npos);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream's text of page `n` (from its "%%Page:" to the next).
std::string PageText(const std::string& stream, int n) {
  // The trailing space keeps page 1's mark from matching the start of "%%Page: 10".
  const std::string mark = "%%Page: " + std::to_string(n) + " ";
  const size_t from = stream.find(mark);
  if (from == std::string::npos) return {};
  // The search starts past this page's own mark. Without a following page, the text runs to the
  // end of the stream.
  const size_t to = stream.find("%%Page: ", from + mark.size());
  return stream.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Three EMF pages with the watermark switched off: only the third page's text may declare
// /VXLastPage true.
TEST(PageRequest, LastPageFlagWithoutAWatermark) {
  const std::string base = UniqueTempPath("request_last");
  const std::string job = base + ".json";
  std::ofstream(job) << R"({"document": "last", "datatype": "EMF",
      "features": {"VXSpeedMech": "On"}, "private": {"watermarkEnabled": 0}, "pageCount": 3})";
  const std::string out = base + ".prn";
  // Kvrend runs the command and returns its exit status and output. Any status other than 0 stops
  // the test before the stream is read.
  const CommandRun run = Kvrend("print --job " + job + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string stream = ReadFile(out);
  for (int page = 1; page <= 3; ++page) {
    const std::string text = PageText(stream, page);
    ASSERT_FALSE(text.empty()) << "page " << page;
    EXPECT_NE(text.find(page == 3 ? "/VXLastPage true def" : "/VXLastPage false def"),
              std::string::npos)
        << "page " << page;
  }
}

// The pixels where `a` and `b` differ, black on white.
RgbPage Difference(const RgbPage& a, const RgbPage& b) {
  // The copy of `a` keeps its size and layout. Pixels past the end of the shorter buffer keep
  // `a`'s colours.
  RgbPage d = a;
  for (size_t i = 0; i + 2 < d.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
    const bool same =
        a.rgb[i] == b.rgb[i] && a.rgb[i + 1] == b.rgb[i + 1] && a.rgb[i + 2] == b.rgb[i + 2];
    d.rgb[i] = d.rgb[i + 1] = d.rgb[i + 2] = same ? 255 : 0;
  }
  return d;
}

TEST(PageRequest, PageBordersFrameEveryCellWithoutAWatermark) {
  // The two jobs differ only in nupPageBorders. Their difference therefore shows nothing but the
  // frames.
  const auto job = [](int borders) {
    return R"({"document": "frames", "datatype": "EMF", "features": {"PagesPerSheet": "4"},
        "private": {"pagesPerSheetIndex": 3, "nupPageBorders": )" +
           std::to_string(borders) + R"(}, "pageCount": 4})";
  };
  const auto framed = sheets::PrintedSheets("frames_on", job(1));
  const auto plain = sheets::PrintedSheets("frames_off", job(0));
  ASSERT_EQ(framed.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  // Four pages at four per sheet fill the one sheet, running to the right.
  const sheets::Expected layout{sheets::Run::Right, 2, 2, {1, 2, 3, 4}};
  ASSERT_TRUE(sheets::SheetShows(framed[0], layout));
  sheets::Sheet frames = framed[0];
  frames.pixels = Difference(framed[0].pixels, plain[0].pixels);
  for (int cell = 0; cell < 4; ++cell) {
    // The frame runs round the page's whole area in its cell.
    const sheets::Extent e = sheets::CellInk(frames, layout, cell);
    // Ink that spans more than 0.9 of the cell both ways is taken to be a frame, not a mark inside
    // the page.
    EXPECT_GT(e.width, 0.9) << "cell " << cell + 1;
    EXPECT_GT(e.height, 0.9) << "cell " << cell + 1;
  }
}

}  // namespace
