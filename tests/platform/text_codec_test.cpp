// Code-page conversions answer alike on every host (iconv on POSIX, the host's code pages on
// Windows): what the target cannot hold is '?' per UTF-16 unit, what starts nothing valid is
// U+FFFD per byte, an unknown encoding gives nothing.
#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace {

struct ToBytes {
  std::u16string text;
  const char* encoding;
  std::string bytes;
};

TEST(TextCodec, ToBytesReplacesWhatDoesNotFit) {
  const ToBytes cases[] = {
      {u"A\u20AC\u00E9", "CP1252", "A\x80\xE9"},
      {u"\u0081x", "CP1252", "?x"},     // a C1 control 1252 leaves undefined
      {u"\u4E00", "CP1252", "?"},       // not in the code page
      {u"\U0001F600", "CP1252", "??"},  // one per unit of the pair
      {u"\u00E9\u0081", "ISO-8859-1", "\xE9\x81"},
      {u"\u0151", "CP1250", "\xF5"},
      {u"abc", "NO-SUCH-ENCODING", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::FromUtf16(c.text, c.encoding), c.bytes) << c.encoding;
}

TEST(TextCodec, FromBytesReplacesWhatIsNotValid) {
  const ToBytes cases[] = {
      {u"\u20AC\u00E9", "CP1252", "\x80\xE9"},
      {u"\uFFFDx", "CP1252", "\x81x"},  // undefined in 1252
      {u"\u00E9\u0081", "ISO-8859-1", "\xE9\x81"},
      {u"", "NO-SUCH-ENCODING", "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::ToUtf16(c.bytes, c.encoding), c.text) << c.encoding;
}

}  // namespace
