// UTF-8 conversions, done without iconv: valid text round trips, and what is not valid is
// replaced as the iconv conversions replace it (U+FFFD per byte, '?' per lone surrogate).
#include <gtest/gtest.h>

#include <string>

#include "platform/text_codec.h"

namespace {

TEST(Utf8Text, ReplacesWhatIsNotValidAsTheOtherEncodingsDo) {
  const struct {
    std::string bytes;
    std::u16string text;
  } toUtf16[] = {
      {"\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\x0041\x00E9\x20AC\xD83D\xDE00"},
      {"\xC0\x80", u"\xFFFD\xFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // a surrogate
      {"\x41\xE2\x82", u"\x0041\xFFFD\xFFFD"},            // cut at the end
      {"\xE2\x82\x41", u"\xFFFD\xFFFD\x0041"},            // cut before a letter
      {"\xF5\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"\xEF\xBB\xBF\x78", u"\xFEFF\x0078"},  // a byte order mark is a character
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"", u""},
  };
  for (const auto& c : toUtf16) EXPECT_EQ(platform::FromUtf8(c.bytes), c.text) << c.bytes;

  const struct {
    std::u16string text;
    std::string bytes;
  } fromUtf16[] = {
      {u"\x0041\x00E9\x20AC\xD83D\xDE00", "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {u"\xD800", "?"},
      {u"\xDC00\xD800\x0041", "??A"},
      {u"\x0078\xDBFF", "x?"},
      {u"\xFEFF\xFFFF", "\xEF\xBB\xBF\xEF\xBF\xBF"},
      {u"", ""},
  };
  for (const auto& c : fromUtf16) EXPECT_EQ(platform::Utf8(c.text), c.bytes) << c.bytes;
  // The same through the encoding's other names.
  EXPECT_EQ(platform::FromUtf16(u"\x00E9", "utf8"), "\xC3\xA9");
  EXPECT_EQ(platform::ToUtf16("\xC3\xA9", "utf-8"), u"\x00E9");
}

}  // namespace
