/*
 * Checks the paper-size margin lookup: how a size becomes a text key, how an answer of four
 * numbers is parsed, and how a lookup in the queue's driver XML file turns that answer into device
 * offsets for the orientation and resolution asked for.
 */
#include "decoration/emulated_margins.h"

#include <gtest/gtest.h>

#include "settings/environment.h"
#include "support/sim_fixture.h"
#include "support/xml_fixture.h"

namespace {

using EmulatedMarginsTest = SimTest;

TEST_F(EmulatedMarginsTest, KeyIsInchesWithTwoDecimals) {
  // Sizes are in tenths of a millimetre and the key is inches to two places: 2159 / 254 = 8.50,
  // and 2970 / 254 = 11.693 gives 11.69.
  EXPECT_EQ(kv::EmulatedMarginsKey(2159, 2794), u"8.50x11.00");
  EXPECT_EQ(kv::EmulatedMarginsKey(2100, 2970), u"8.27x11.69");
}

TEST_F(EmulatedMarginsTest, AnswerNeedsFourNumbers) {
  using A = std::array<uint32_t, 4>;
  EXPECT_EQ(kv::ParseEmulatedMargins(u"120_240 360 480"), (A{120, 240, 360, 480}));
  // Underscores and spaces both separate, a run of them counts once, and numbers past the fourth
  // are dropped.
  EXPECT_EQ(kv::ParseEmulatedMargins(u"1__2  3_4_5"), (A{1, 2, 3, 4}));
  EXPECT_EQ(kv::ParseEmulatedMargins(u"1_2_3"), std::nullopt);
  EXPECT_EQ(kv::ParseEmulatedMargins(u"1_x_3_4"), std::nullopt);
}

TEST_F(EmulatedMarginsTest, OffsetsFollowOrientationAndResolution) {
  HANDLE h = QueueWithDriverFile(u"KVHELPER.XML", "helper.xml");
  kv::EmulatedMarginsQuery q{2159, 2794, 1, 600, 300};
  auto p = kv::FindEmulatedMargins(h, u"kvhelper.xml", q);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 60);  // 120 * 600 / 1200
  EXPECT_EQ(p->y, 60);  // 240 * 300 / 1200
  // In orientation 2 the third and fourth numbers are used and the resolutions swap: x takes the
  // second resolution and y the first.
  q.orientation = 2;
  p = kv::FindEmulatedMargins(h, u"kvhelper.xml", q);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 90);   // 360 * 300 / 1200
  EXPECT_EQ(p->y, 240);  // 480 * 600 / 1200

  q = {1000, 1000, 1, 1200, 1200};  // no case: case_default
  EXPECT_EQ(kv::FindEmulatedMargins(h, u"kvhelper.xml", q)->x, 60);
  q = {2100, 2970, 1, 600, 600};  // empty data
  EXPECT_FALSE(kv::FindEmulatedMargins(h, u"kvhelper.xml", q));
  q = {1481, 2101, 1, 600, 600};  // 5.83x8.27: two numbers only
  EXPECT_FALSE(kv::FindEmulatedMargins(h, u"kvhelper.xml", q));
  q = {2159, 2794, 1, 600, 600};
  EXPECT_FALSE(kv::FindEmulatedMargins(h, u"kvhelper.xml.bak", q)) << "must end in .XML";
  EXPECT_FALSE(kv::FindEmulatedMargins(h, u"missing.xml", q));
  ClosePrinter(h);
}

}  // namespace
