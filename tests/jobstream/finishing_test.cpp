/*
 * Checks the staple-detail block and the "None" finishing blocks that the finishing writers emit,
 * with features and product class set through the fixture. WriteFinishingDetails writes to the
 * spooled output and depends on the StapleLocation feature, the public orientation and pages per
 * sheet. WriteFinishingNoneBlocks writes to the stream, one featurebegin/featurecleanup block per
 * option, with a different set for CnMfd than for the other classes.
 */
#include <gtest/gtest.h>

#include "jobstream/stream_writers.h"
#include "support/writer_fixture.h"

namespace {

using kv::ProductClass;

class FinishingTest : public WriterTest {};

// The device takes MediaProcessingDetails with ImageOrientation 1 when it knows MediaProcessing,
// and otherwise StapleDetails with Portrait false.
constexpr std::string_view kLandscapeBound =
    "currentpagedevice /MediaProcessing known {<</MediaProcessingDetails << /Type 8 "
    "/ImageOrientation 1>> >> setpagedevice}{<< /StapleDetails<< /Type 8 /Portrait false>> >> "
    "setpagedevice} ifelse\r\n";
constexpr std::string_view kPortraitBound =
    "currentpagedevice /MediaProcessing known {<</MediaProcessingDetails << /Type 8 "
    "/ImageOrientation 0>> >> setpagedevice}{<< /StapleDetails<< /Type 8 /Portrait true>> >> "
    "setpagedevice} ifelse\r\n";

TEST_F(FinishingTest, StapleDetailsByOrientationAndPagesPerSheet) {
  const struct {
    const char* staple;
    short orientation;
    uint32_t nupIndex;
    std::string_view expected;
  } cases[] = {
      {"1left", 1, 2, kLandscapeBound},
      {"1left", 1, 4, kLandscapeBound},
      {"1left", 1, 1, kPortraitBound},
      {"1left", 1, 3, kPortraitBound},
      {"1left", 2, 2, kPortraitBound},
      {"1left", 2, 1, kLandscapeBound},
      {"1left", 3, 2, kPortraitBound},
      {"1LEFT", 1, 2, kLandscapeBound},
      {"2topQX5177", 1, 1, kPortraitBound},
      {"1rightAngled", 2, 3, kLandscapeBound},
      {"None", 1, 1, kPortraitBound},
      {"5left", 1, 1, ""},
      {nullptr, 1, 1, ""},
  };
  for (const auto& c : cases) {
    ClearOutput();
    services_.features().clear();
    if (c.staple) Feature("StapleLocation", c.staple);
    pub_.dmOrientation = c.orientation;
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    auto ctx = Context(ProductClass::VxMfd);
    kv::WriteFinishingDetails(ctx);
    EXPECT_EQ(spooled(), c.expected) << (c.staple ? c.staple : "-") << c.orientation << c.nupIndex;
  }
}

TEST_F(FinishingTest, NoneBlocksForEachClass) {
  // CnMfd gets three blocks (staple, punch, fold). Each one does nothing when vxpccn is 2, and
  // otherwise calls the systemdict setpagedevice.
  const std::string cn =
      "featurebegin{\r\n%%BeginFeature: *CNStaple None\r\nvxpccn 2 eq {}\r\n"
      "{<</Staple 0>> systemdict /setpagedevice get exec} ifelse\r\n%%EndFeature\r\n"
      "}featurecleanup\r\n"
      "featurebegin{\r\n%%BeginFeature: *CNPunching None\r\nvxpccn 2 eq {}\r\n"
      "{<</Punch 0>> systemdict /setpagedevice get exec} ifelse\r\n%%EndFeature\r\n"
      "}featurecleanup\r\n"
      "featurebegin{\r\n%%BeginFeature: *CNFolding None\r\nvxpccn 2 eq {}\r\n"
      "{<</Fold 0>> systemdict /setpagedevice get exec} ifelse\r\n%%EndFeature\r\n"
      "}featurecleanup\r\n";
  // VxMfd and Plain get two MediaProcessing blocks, punching first and then stapling, each with
  // option NONE.
  const std::string plain =
      "featurebegin{\r\n%%BeginFeature: *Punching None\r\n<</MediaProcessingAction (APPEND)\r\n"
      "/MediaProcessing (PUNCH)\r\n/MediaProcessingDetails<<\r\n/MediaProcessingOption (NONE)\r\n"
      "/MediaProcessingBoundary 0\r\n/Type 8 >> >> setpagedevice\r\n%%EndFeature\r\n"
      "}featurecleanup\r\n"
      "featurebegin{\r\n%%BeginFeature: *StapleLocation None\r\n"
      "<</MediaProcessingAction (APPEND)\r\n/MediaProcessing (STAPLING)\r\n"
      "/MediaProcessingDetails<<\r\n/MediaProcessingOption (NONE)\r\n"
      "/MediaProcessingBoundary 0\r\n/Type 8 >> >> setpagedevice\r\n%%EndFeature\r\n"
      "}featurecleanup\r\n";
  const struct {
    ProductClass productClass;
    const std::string& expected;
  } cases[] = {
      {ProductClass::CnMfd, cn}, {ProductClass::VxMfd, plain}, {ProductClass::Plain, plain}};
  for (const auto& c : cases) {
    ClearOutput();
    auto ctx = Context(c.productClass);
    kv::WriteFinishingNoneBlocks(ctx);
    EXPECT_EQ(Stream(), c.expected) << static_cast<int>(c.productClass);
  }
}

}  // namespace
