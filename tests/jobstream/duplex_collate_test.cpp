/*
 * Checks how the duplex, tumble and collate writers and the rotation rules in duplex_rules react
 * to the public duplex, orientation and flip values. WriteDuplex can also rewrite pub_.dmDuplex,
 * so the cases check that value after the call as well as the output. The rotation helpers are
 * plain functions of orientation, flip, pages per sheet and booklet. NeedsFirstHalfRotate also
 * reads a device feature through the services.
 */
#include <gtest/gtest.h>

#include "jobstream/duplex_rules.h"
#include "jobstream/stream_writers.h"
#include "support/writer_fixture.h"

namespace {

class DuplexTest : public WriterTest {};

TEST_F(DuplexTest, TumbleByPublicDuplex) {
  const struct {
    short duplex;
    const char* expected;
  } cases[] = {{1, ""},
               {2, "<< /Tumble true >> setpagedevice\r\n"},
               {3, "<< /Tumble false >> setpagedevice \r\n"},
               {7, ""}};
  for (const auto& c : cases) {
    ClearOutput();
    pub_.dmDuplex = c.duplex;
    auto ctx = Context();
    kv::WriteTumble(ctx);
    EXPECT_EQ(spooled(), c.expected) << c.duplex;
  }
}

TEST_F(DuplexTest, DuplexRewrittenFromOrientationAndFlip) {
  const struct {
    uint32_t spool;
    short duplex, orientation;
    uint32_t flip, nupIndex;
    short duplexAfter;
    const char* expected;
  } cases[] = {
      {2, 2, 1, 0, 1, 2, "<</Duplex true /Tumble false >> setpagedevice\r\n"},
      {2, 2, 2, 0, 1, 3, "<</Duplex true /Tumble true >> setpagedevice \r\n"},
      {2, 3, 1, 1, 1, 3, "<</Duplex true /Tumble true >> setpagedevice \r\n"},
      {2, 3, 2, 1, 1, 2, "<</Duplex true /Tumble false >> setpagedevice\r\n"},
      {2, 2, 5, 0, 1, 2, "<</Duplex true /Tumble false >> setpagedevice\r\n"},
      {1, 2, 2, 0, 1, 2, ""},  // EMF spooling
      {2, 2, 1, 0, 2, 2, ""},  // 2 pages per sheet
      {2, 1, 1, 0, 1, 1, ""},  // simplex
  };
  for (const auto& c : cases) {
    ClearOutput();
    record_.spoolDatatype = c.spool;
    record_.watermarkPageCount = 0;
    pub_.dmDuplex = c.duplex;
    pub_.dmOrientation = c.orientation;
    S().Set<"flipPagesUp">(c.flip);
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    auto ctx = Context();
    kv::WriteDuplex(ctx);
    EXPECT_EQ(spooled(), c.expected) << c.duplex << " " << c.orientation << " " << c.flip;
    EXPECT_EQ(pub_.dmDuplex, c.duplexAfter);
  }
  // A later document keeps the job's first orientation; the settings follow the public one.
  ClearOutput();
  record_.spoolDatatype = 2;
  record_.orientation = 1;
  // A non-zero watermarkPageCount marks a document after the first. The written Tumble then
  // follows record_.orientation 1 (portrait, no flip, so false), while the orientation setting
  // still takes the public value 2.
  record_.watermarkPageCount = 3;
  pub_.dmOrientation = 2;
  pub_.dmDuplex = 2;
  S().Set<"flipPagesUp">(0);
  S().Set<"pagesPerSheetIndex">(1);
  auto ctx = Context();
  kv::WriteDuplex(ctx);
  EXPECT_EQ(record_.orientation, 1u);
  EXPECT_EQ(S().Get<"orientation">(), 2);
  EXPECT_EQ(spooled(), "<</Duplex true /Tumble false >> setpagedevice\r\n");
}

TEST_F(DuplexTest, CollateOnlyForMultifunctionDevicesWithStapling) {
  const struct {
    const char* productClass;
    const char* staple;
    short collate, copies;
    bool written;
  } cases[] = {{"VXMFD", "1Staple", 0, 1, true},  {"canonmfd", "x", 0, 1, true},
               {"VXMFD", "None", 0, 1, false},    {"VXMFD", nullptr, 0, 1, false},
               {"VXMFD", "1Staple", 1, 1, false}, {"VXMFD", "1Staple", 0, 2, false},
               {"Other", "1Staple", 0, 1, false}, {nullptr, "1Staple", 0, 1, false}};
  for (const auto& c : cases) {
    ClearOutput();
    services_.features().clear();
    if (c.productClass) Feature("ProductClass", c.productClass);
    if (c.staple) Feature("CNStaple", c.staple);
    pub_.dmCollate = c.collate;
    pub_.dmCopies = c.copies;
    auto ctx = Context();
    kv::WriteCollate(ctx);
    EXPECT_EQ(spooled(), c.written ? "<</Collate true>> setpagedevice\r\n" : "")
        << (c.productClass ? c.productClass : "-") << " " << (c.staple ? c.staple : "-");
  }
}

TEST(DuplexRules, RotationTable) {
  const struct {
    uint32_t orientation, flip, pages, booklet;
    bool turned;
  } cases[] = {
      {1, 0, 1, 0, true},  {1, 0, 2, 0, false}, {1, 0, 4, 0, true},  {1, 0, 6, 0, false},
      {1, 1, 1, 0, false}, {1, 1, 2, 0, true},  {1, 1, 2, 1, false}, {1, 1, 6, 1, true},
      {2, 0, 1, 0, false}, {2, 0, 2, 0, true},  {2, 0, 6, 0, true},  {2, 0, 9, 0, false},
      {2, 1, 1, 0, true},  {2, 1, 6, 0, false}, {3, 0, 1, 0, false}, {1, 2, 1, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kv::RotationFor(c.orientation, c.flip, c.pages, c.booklet), c.turned)
        << c.orientation << c.flip << c.pages << c.booklet;
}

TEST_F(DuplexTest, FirstHalfRotation) {
  const struct {
    uint32_t manualDuplex, pending, flip, nupIndex, orderFlip;
    uint16_t orientation;
    const char* feature;
    bool turned;
  } cases[] = {
      {1, 1, 0, 1, 0, 1, nullptr, true},
      {1, 1, 0, 1, 0, 1, "false", false},  // the feature inverts
      {1, 1, 0, 1, 0, 1, "TRUE", true},
      {1, 1, 0, 1, 1, 1, nullptr, false},  // pageOrderFlip inverts
      {1, 1, 0, 2, 0, 1, nullptr, false},
      {1, 0, 0, 1, 0, 1, nullptr, false},  // the first half is done
      {0, 1, 0, 1, 0, 1, nullptr, false},
      {0, 1, 0, 1, 1, 1, nullptr, true},  // no manual duplex: only pageOrderFlip
      {1, 1, 1, 3, 0, 2, nullptr, true},
  };
  for (const auto& c : cases) {
    services_.features().clear();
    if (c.feature) Feature("VXManualDuplexFirstHalfRotate", c.feature);
    S().Set<"manualDuplex">(c.manualDuplex);
    record_.manualDuplexPending = c.pending;
    S().Set<"flipPagesUp">(c.flip);
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    S().Set<"pageOrderFlip">(c.orderFlip);
    record_.orientation = c.orientation;
    EXPECT_EQ(kv::NeedsFirstHalfRotate(&devobj_, record_, S()), c.turned)
        << c.manualDuplex << c.pending << c.flip << c.nupIndex << c.orderFlip;
  }
}

TEST_F(DuplexTest, EffectivePagesPerSheet) {
  // Index 2 means 2 pages per sheet. With booklet set and simplex that drops to 1, but duplex or
  // active manual duplex keeps 2.
  S().Set<"pagesPerSheetIndex">(2);
  S().Set<"booklet">(1);
  pub_.dmDuplex = 1;
  EXPECT_EQ(kv::EffectivePagesPerSheet(S(), record_, pub_), 1u);
  pub_.dmDuplex = 2;
  EXPECT_EQ(kv::EffectivePagesPerSheet(S(), record_, pub_), 2u);
  pub_.dmDuplex = 1;
  record_.manualDuplexActive = 1;
  EXPECT_EQ(kv::EffectivePagesPerSheet(S(), record_, pub_), 2u);
  // The dialog uses the plain pages per sheet.
  record_.orientation = 1;
  S().Set<"flipPagesUp">(0);
  // DialogRotation ignores booklet and uses the plain count: 2 pages does not turn portrait
  // without flip, while index 3 (4 pages) does, as in RotationTable.
  EXPECT_FALSE(kv::DialogRotation(record_, S()));
  S().Set<"pagesPerSheetIndex">(3);
  EXPECT_TRUE(kv::DialogRotation(record_, S()));
}

}  // namespace
