// The watermark writers at their injection points: procset at page setup, placement at showpage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/injection_dispatcher.h"
#include "support/job_fixture.h"

namespace {

// The opening of piece B's pattern dictionary; finding it in a page's output shows the pattern was
// written for that page.
constexpr std::string_view kPatternStart = "<</PaintType 2 /PatternType 1";

class WatermarkWritersTest : public JobTest {
 protected:
  // The zeroed record is joined to the fixture. driverHelp points at jobRoute_, so lines written
  // through the job's own route are captured apart from the command stream. The working devmode is
  // copied into dmCopy, which privateDM then points at, and devobj_ carries the record. Spool
  // datatype 1 is the kind that gets watermarks; NothingOnARawJob switches to 2.
  void SetUp() override {
    JobTest::SetUp();
    std::memset(&record_, 0, sizeof record_);
    record_.driverHelp = &jobRoute_;
    std::memcpy(record_.dmCopy, working_.data(), sizeof record_.dmCopy);
    record_.privateDM = record_.dmCopy;
    devobj_.pdevOEM = &record_;
    pub_.dmPrintQuality = pub_.dmYResolution = 600;
    S().Set<"watermarkEnabled">(1);
    record_.spoolDatatype = 1;
  }
  void TearDown() override {
    // The pointer to the member record is cleared before the base teardown runs, so devobj_ does
    // not keep referring to it.
    devobj_.pdevOEM = nullptr;
    JobTest::TearDown();
  }
  kv::devmode::Record S() { return kv::SettingsOf(&record_); }
  // Describes one page request: a portrait page with the second cell also portrait. The 5100 x
  // 6600 page has a 3300-high area, half the sheet as in a booklet.
  void Request(uint32_t page, uint32_t pages, uint32_t cellFlags) {
    auto& w = record_.pageWatermark;
    w.pageNumber = page;
    w.pageCount = pages;
    w.orientation = 1;
    w.secondOrientation = 1;
    w.cellFlags = cellFlags;
    w.pageWidth = 5100;
    w.pageHeight = 6600;
    w.areaWidth = 5100;
    w.areaHeight = 3300;
  }
  // One page: setup and showpage; the bytes of the command route.
  std::string Page() {
    // Each page starts from an empty stream, so the returned text is that page's setup and
    // showpage output only.
    services_.stream().clear();
    EXPECT_EQ(kv::DispatchInjection(&devobj_, PSINJECT_BEGINPAGESETUP, &services_), 1);
    kv::DispatchInjection(&devobj_, PSINJECT_SHOWPAGE, &services_);
    return Stream();
  }
  std::string JobRoute() {
    return std::string(jobRoute_.stream().begin(), jobRoute_.stream().end());
  }
  kv::PerJobRecord record_;
  host::CoreServices jobRoute_;
};

TEST_F(WatermarkWritersTest, PatternOnTheFirstPageOnly) {
  Request(1, 3, 0);
  const std::string first = Page();
  EXPECT_NE(first.find(kPatternStart), std::string::npos);
  // The last 59 characters are the placement line: without a booklet it names no cell procedures.
  EXPECT_EQ(first.substr(first.size() - 59),
            "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast\r\n");
  Request(2, 3, 0);
  const std::string second = Page();
  // Later pages repeat the procedures but not the pattern.
  EXPECT_EQ(second.find(kPatternStart), std::string::npos);
  EXPECT_NE(second.find("/VXDrawWaterMarkFirst {"), std::string::npos);
  S().Set<"watermarkFirstPageOnly">(1);
  Request(3, 3, 0);
  const std::string third = Page();  // the procedures are still written, the page not drawn
  // With first page only set, the pattern is due again on every page, but page 3 gets no draw
  // line.
  EXPECT_NE(third.find(kPatternStart), std::string::npos);
  EXPECT_EQ(third.find("VXDrawWaterMarkFirst VXWMAngle"), std::string::npos);
}

TEST_F(WatermarkWritersTest, PatternWaitsForAPageThatDrawsIt) {
  S().Set<"booklet">(1);
  // No cell flags means no cell is drawn on this side. The pattern is still written and the output
  // ends with piece C plus an empty placement line.
  Request(1, 8, 0);  // a side whose cells carry no watermark
  const std::string empty = Page();
  EXPECT_NE(empty.find(kPatternStart), std::string::npos);
  EXPECT_EQ(empty.substr(empty.size() - 19), "grestore\r\n} def\r\n\r\n");
  Request(2, 8, 3);
  const std::string drawn = Page();
  // The pattern is repeated because no page has drawn the watermark yet; after this drawn page,
  // page 3 leaves it out.
  EXPECT_NE(drawn.find(kPatternStart), std::string::npos);
  EXPECT_NE(drawn.find("VXWatermarklast VxwatermarkPosition1 Vxwatermarkshow"), std::string::npos);
  Request(3, 8, 3);
  EXPECT_EQ(Page().find(kPatternStart), std::string::npos);
}

TEST_F(WatermarkWritersTest, NothingOnARawJob) {
  record_.spoolDatatype = 2;
  Request(1, 1, 0);
  // A raw job writes nothing, and watermarkPageCount must stay at zero.
  EXPECT_EQ(Page(), "");
  EXPECT_EQ(record_.watermarkPageCount, 0u);
}

TEST_F(WatermarkWritersTest, ManualDuplexFirstPageOnlyLineGoesThroughTheJobRoute) {
  S().Set<"manualDuplex">(1);
  S().Set<"watermarkFirstPageOnly">(1);
  S().Set<"booklet">(2);  // so the showpage gate lets later pages through
  Request(3, 3, 0);
  // Position1 holds page 4, past the three-page job, so only Position2 is drawn.
  record_.pageWatermark.position1Page = 4;
  record_.pageWatermark.position2Page = 1;
  const std::string command = Page();
  // The draw line goes to the job route instead of the command stream.
  EXPECT_EQ(command.find("Vxwatermarkshow \r\n"), std::string::npos);
  EXPECT_EQ(JobRoute(),
            "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast VxwatermarkPosition2 "
            "Vxwatermarkshow \r\n");
}

}  // namespace
