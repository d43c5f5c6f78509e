/*
 * Checks that DispatchInjection routes PostScript injection points to the right writers and
 * updates the per-job record. BEGINSTREAM, BEGINSETUP, ENDSETUP, ENDPAGESETUP and SHOWPAGE each
 * write output or change state. Unhandled points return 0 and write nothing. SHOWPAGE counts pages
 * and may draw a due watermark, and ENDSETUP also applies the binding-side rule to pageOrderFlip.
 * The fixture helpers set the port through the simulated printer and a watermark that is due on
 * page 2 of 2.
 */
#include "jobstream/injection_dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/per_job_record.h"
#include "support/writer_fixture.h"

namespace {

class DispatchTest : public WriterTest {
 protected:
  // Each call goes through the device object, so record_ and the settings are read as they stand
  // at dispatch time.
  int Dispatch(DWORD index) { return kv::DispatchInjection(&devobj_, index, &services_); }
  void DueWatermark(uint16_t orientation) {
    S().Set<"watermarkEnabled">(1);
    // spoolDatatype 1 together with page 2 of a 2-page count makes a watermark due unless another
    // gate blocks it.
    record_.spoolDatatype = 1;
    record_.pageWatermark.orientation = orientation;
    record_.pageWatermark.pageCount = 2;
    record_.pageWatermark.pageNumber = 2;
  }
};

TEST_F(DispatchTest, UnhandledPointsWriteNothing) {
  for (DWORD index : {PSINJECT_TRAILER, PSINJECT_EOF, DWORD{0}, DWORD{999}}) {
    EXPECT_EQ(Dispatch(index), 0) << index;
  }
  EXPECT_EQ(Stream(), "");
  // With no private devmode, SHOWPAGE returns 0 and leaves pageCount untouched.
  record_.privateDM = nullptr;
  EXPECT_EQ(Dispatch(PSINJECT_SHOWPAGE), 0);
  EXPECT_EQ(record_.pageCount, 0u);
}

TEST_F(DispatchTest, SeparatorPageLineOnlyForPlainProcessingOffFilePort) {
  const struct {
    const char16_t* port;
    uint32_t mode, separator;
    const char* expected;
  } cases[] = {{u"LPT1:", 3, 1, "\x1B%-12345X@PJL SET SEPARATORPAGE=ON\n"},
               {u"LPT1:", 3, 0, "\x1B%-12345X@PJL SET SEPARATORPAGE=OFF\n"},
               {u"FILE:", 3, 1, "\x1B%-12345X"},
               {u"LPT1:", 2, 1, "\x1B%-12345X"}};
  for (const auto& c : cases) {
    services_.stream().clear();
    sim::machine().FindPrinter(u"Office")->config.portName = c.port;
    S().Set<"processingMode">(c.mode);
    S().Set<"separatorPage">(c.separator);
    S().Set<"outputMode">(0);
    EXPECT_EQ(Dispatch(PSINJECT_BEGINSTREAM), 1);
    EXPECT_EQ(Stream(), c.expected);
    services_.stream().clear();
    // outputMode 2 still returns 1 but suppresses the whole prefix.
    S().Set<"outputMode">(2);
    EXPECT_EQ(Dispatch(PSINJECT_BEGINSTREAM), 1);
    EXPECT_EQ(Stream(), "");
  }
}

TEST_F(DispatchTest, SepnupDefinitionsFollowPagesPerSheet) {
  S().Set<"processingMode">(3);
  S().Set<"separatorPage">(1);
  S().Set<"nupPageBorders">(1);  // no frame line
  const struct {
    const char16_t* port;
    uint32_t nupIndex;
    bool expected;
  } cases[] = {{u"LPT1:", 7, true}, {u"LPT1:", 1, false}, {u"FILE:", 3, false}};
  for (const auto& c : cases) {
    sim::machine().FindPrinter(u"Office")->config.portName = c.port;
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    services_.stream().clear();
    Dispatch(PSINJECT_ENDSETUP);
    Dispatch(PSINJECT_ENDPAGESETUP);
    // The two sepnup lines appear only on a non-FILE port with a multi-page index such as 7; index
    // 1 or FILE writes neither.
    EXPECT_EQ(Stream(), c.expected ? "/sepnup 10 def \r\n/sepnup 12 def \r\n" : "") << c.nupIndex;
  }
}

TEST(PagesPerSheet, ByIndex) {
  // Index 8 is past the table of N-up values and falls back to 1.
  const uint32_t expected[] = {1, 1, 2, 4, 6, 9, 16, 16, 1};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(kv::PagesPerSheetFor(i), expected[i]) << i;
}

TEST_F(DispatchTest, EndSetupFixedFragments) {
  record_.deviceIsMulcop = 1;
  S().Set<"pagesPerSheetIndex">(2);
  Feature("ProductClass", "VXMFD");
  Dispatch(PSINJECT_ENDSETUP);
  // deviceIsMulcop forces the NumCopies 1 block, followed by the frame flag, which is F here
  // because the page watermark count is 0.
  EXPECT_EQ(Stream(),
            "featurebegin{\r\n%%BeginNonPPDFeature: NumCopies 1\r\n"
            "1  /languagelevel where {pop languagelevel}{1} ifelse\r\n"
            "2 ge { 1 dict dup /NumCopies 4 -1 roll put setpagedevice }{ userdict /#copies 3 -1 "
            "roll put } ifelse\r\n%%EndNonPPDFeature\r\n}featurecleanup\r\n/framenup F d\r\n");
  services_.stream().clear();
  Dispatch(PSINJECT_BEGINSETUP);
  EXPECT_EQ(Stream(), "{<</PixelDepth 4 >> setpagedevice}\r\n");
  // BEGINSETUP both writes the PixelDepth dictionary and sets record_.mediaType to 1.
  EXPECT_EQ(record_.mediaType, 1u);
}

TEST_F(DispatchTest, BindingSideRule) {
  const struct {
    const char* staple;
    const char* punch;
    const char* fold;
    short orientation;
    uint32_t nupIndex;
    uint32_t expected;
  } cases[] = {
      {"1StapleLeftLEPort", "NONE", nullptr, 1, 2, 0},
      {"1StapleLeftLEPort", nullptr, nullptr, 1, 2, 0},
      {"2StaplesTopRight", "NONE", nullptr, 1, 2, 1},
      {"NONE", "NONE", "ZOnR", 1, 2, 1},
      {"NONE", "3H-Left-LE", nullptr, 1, 4, 0},
      {"2StaplesTopRight", nullptr, nullptr, 2, 2, 0},  // landscape: not applied
      {"2StaplesTopRight", nullptr, nullptr, 1, 3, 0},  // 4-up: not applied
      {nullptr, nullptr, nullptr, 1, 2, 0},
  };
  for (const auto& c : cases) {
    services_.features().clear();
    if (c.staple) Feature("Stapling", c.staple);
    if (c.punch) Feature("Punching", c.punch);
    if (c.fold) Feature("Folding", c.fold);
    pub_.dmOrientation = c.orientation;
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    S().Set<"pageOrderFlip">(0);
    Dispatch(PSINJECT_ENDSETUP);
    EXPECT_EQ(S().Get<"pageOrderFlip">(), c.expected)
        << (c.staple ? c.staple : "-") << " " << (c.fold ? c.fold : "-");
  }
  // A set flag is toggled back; anything but 1 becomes 1.
  Feature("Stapling", "2StaplesTopRight");
  pub_.dmOrientation = 1;
  S().Set<"pagesPerSheetIndex">(2);
  S().Set<"pageOrderFlip">(1);
  Dispatch(PSINJECT_ENDSETUP);
  EXPECT_EQ(S().Get<"pageOrderFlip">(), 0u);
  S().Set<"pageOrderFlip">(5);
  Dispatch(PSINJECT_ENDSETUP);
  // The rule writes 0 when the flag is 1 and 1 otherwise, so 5 becomes 1.
  EXPECT_EQ(S().Get<"pageOrderFlip">(), 1u);
}

TEST_F(DispatchTest, ShowPageCountsAndClearsTheWatermarkRequest) {
  Dispatch(PSINJECT_SHOWPAGE);
  EXPECT_EQ(record_.pageCount, 1u);
  // With no watermark due, SHOWPAGE only counts the page and writes nothing.
  EXPECT_EQ(record_.watermarkPageCount, 0u);
  EXPECT_EQ(Stream(), "");

  DueWatermark(1);
  record_.pageWatermark.position1Page = 5;
  record_.pageWatermark.position2Page = 6;
  record_.pageWatermark.cellFlags = 7;
  record_.pageWatermark.areaWidth = 8;
  Dispatch(PSINJECT_SHOWPAGE);
  EXPECT_EQ(Stream(), "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast\r\n");
  EXPECT_EQ(record_.pageCount, 2u);
  EXPECT_EQ(record_.watermarkPageCount, 1u);
  // Drawing resets orientation and areaWidth, but the positions and cellFlags survive for the next
  // page.
  EXPECT_EQ(record_.pageWatermark.orientation, 0);
  EXPECT_EQ(record_.pageWatermark.areaWidth, 0);
  EXPECT_EQ(record_.pageWatermark.position1Page, 5u);
  EXPECT_EQ(record_.pageWatermark.position2Page, 6u);
  EXPECT_EQ(record_.pageWatermark.cellFlags, 7u);
}

TEST_F(DispatchTest, SkippedFirstPageOnlyWatermarkStillCountsThePage) {
  // Back-side detection counts every page the watermark was due on, drawn or not.
  const struct {
    uint32_t pageNumber, booklet;
    bool drawn;
  } cases[] = {
      {2, 0, false},  // skipped: not the first page
      {2, 2, true},   // booklet 2 draws it on every page
      {1, 0, true},
  };
  for (const auto& c : cases) {
    services_.stream().clear();
    DueWatermark(1);
    record_.pageWatermark.pageNumber = c.pageNumber;
    S().Set<"watermarkFirstPageOnly">(1);
    S().Set<"booklet">(c.booklet);
    const uint32_t before = record_.watermarkPageCount;
    Dispatch(PSINJECT_SHOWPAGE);
    EXPECT_EQ(Stream().empty(), !c.drawn) << c.pageNumber << " " << c.booklet;
    // watermarkPageCount rises by one each time even when first-page-only skips the drawing.
    EXPECT_EQ(record_.watermarkPageCount, before + 1) << c.pageNumber << " " << c.booklet;
  }
}

TEST_F(DispatchTest, CopiesForcedToOneThroughCaptureOrDeviceCopies) {
  const std::string forced = "%%BeginNonPPDFeature: NumCopies 1";
  const struct {
    uint32_t captureActive, storageMode, mulcop;
    short copies;
    bool expected;
  } cases[] = {
      {1, 2, 0, 3, false},                      // capture with storage mode 2 keeps the copies
      {1, 1, 0, 3, true},                       // capture with another mode
      {1, 0, 0, 1, true},  {0, 1, 1, 1, true},  // the device makes the copies
      {0, 1, 1, 3, false}, {0, 1, 0, 1, false},
  };
  for (const auto& c : cases) {
    services_.stream().clear();
    record_.captureActive = c.captureActive;
    record_.deviceIsMulcop = c.mulcop;
    S().Set<"jobStorageMode">(c.storageMode);
    pub_.dmCopies = c.copies;
    Dispatch(PSINJECT_ENDSETUP);
    EXPECT_EQ(Stream().find(forced) != std::string::npos, c.expected)
        << c.captureActive << " " << c.storageMode << " " << c.mulcop << " " << c.copies;
  }
}

TEST_F(DispatchTest, WatermarkGates) {
  const struct {
    uint16_t orientation;
    uint32_t firstPageOnly, outputMode;
    const char* expected;
  } cases[] = {
      {2, 0, 0, "VXDrawWaterMarkFirst VXWMAngleForLandscape VXWatermarklast\r\n"},
      {3, 0, 0, ""},
      {1, 1, 0, ""},  // page 2 of a first-page-only watermark
      {1, 0, 2, ""},
  };
  for (const auto& c : cases) {
    services_.stream().clear();
    DueWatermark(c.orientation);
    S().Set<"watermarkFirstPageOnly">(c.firstPageOnly);
    S().Set<"outputMode">(c.outputMode);
    Dispatch(PSINJECT_SHOWPAGE);
    EXPECT_EQ(Stream(), c.expected) << c.orientation;
  }
  DueWatermark(1);
  // Page 3 of a 2-page count is past the end, so nothing is due.
  record_.pageWatermark.pageNumber = 3;  // beyond the count
  EXPECT_FALSE(kv::WatermarkDue(&devobj_));
  SetLastError(kSentinel);
  // A null device object gives false and sets ERROR_INVALID_DATA, which replaces the sentinel.
  EXPECT_FALSE(kv::WatermarkDue(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

}  // namespace
