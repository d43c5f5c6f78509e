/*
 * Checks that BoundedText cuts input to its buffer and always writes a terminator, and that
 * OutputRoutes writes a 1200-byte fragment through a 1000-byte buffer as 999 bytes.
 */
#include "jobstream/bounded_text.h"

#include <gtest/gtest.h>

#include <string>

#include "jobstream/render_common.h"
#include "support/job_fixture.h"

namespace {

TEST(BoundedText, CutsAndAlwaysTerminates) {
  char buffer[8];
  // Eight bytes give room for seven characters plus the terminator, so "abc" plus "defgh" is cut
  // after "g".
  kv::BoundedText text(buffer, sizeof buffer);
  text.Copy("abc").Append("defgh");
  EXPECT_EQ(text.View(), "abcdefg");
  EXPECT_EQ(buffer[7], 0);
  text.Append("x");  // already full: nothing added
  EXPECT_EQ(text.View(), "abcdefg");
  // Copy starts over from the front, so the buffer is full again after "12" plus five formatted
  // characters.
  text.Copy("12").AppendFormat("%d-%s", 345, "6789");
  EXPECT_EQ(text.View(), "12345-6");
  EXPECT_EQ(buffer[7], 0);
}

TEST(BoundedText, OneByteBufferHoldsOnlyTheTerminator) {
  char buffer[1] = {'z'};
  // With a size of 1 the only byte is used for the terminator, so Append and AppendFormat must add
  // nothing and overwrite the 'z'.
  kv::BoundedText text(buffer, 1);
  text.Append("abc").AppendFormat("%s", "def");
  EXPECT_EQ(text.size(), 0u);
  EXPECT_EQ(buffer[0], 0);
}

class BoundedRouteTest : public JobTest {};

TEST_F(BoundedRouteTest, ThousandByteBufferGiven1200BytesWrites999) {
  kv::Fragment fragment;
  // 700 'a' plus 500 'b' is 1200 bytes; the route keeps 999 of them, so 299 'b' remain after the
  // 700 'a'.
  fragment.Copy(std::string(700, 'a')).AppendFormat("%s", std::string(500, 'b').c_str());
  kv::OutputRoutes(&devobj_, &services_).Command(fragment);
  const std::string written = Stream();
  ASSERT_EQ(written.size(), 999u);
  EXPECT_EQ(written, std::string(700, 'a') + std::string(299, 'b'));
}

}  // namespace
