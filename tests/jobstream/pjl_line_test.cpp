// The one rule for values inside PJL commands: quotes and control bytes replaced, UTF-8 kept,
// values cut on a character boundary rather than commands dropped.
#include "jobstream/pjl_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PjlLine, QuotesAndControlBytesOnlyAreReplaced) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"J\u00F6rg", "J\xC3\xB6rg"},
      {u"\u0418\u0432\u0430\u043D", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
      {u"\u6771\u4EAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {u"\U0001F600/x", "\xF0\x9F\x98\x80/x"},
      {u"a\"b\x1B%-12345X\nc\x7F", "a~b~%-12345X~c~"},
      {u"01/03/2025 04:05", "01/03/2025 04:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::PjlQuotedUtf8(c.in), c.out);
  // Cut on a character boundary.
  EXPECT_EQ(kv::PjlQuotedUtf8(u"\u00E9\u00E9\"", 3), "\xC3\xA9");
  EXPECT_EQ(kv::PjlQuotedUtf8(u"a\U0001F600", 4), "a");
}

TEST(PjlLine, ValuesAreCutSoEveryCommandStaysWhole) {
  kv::TextBuffer<40> out;
  // 9 + 2 fixed bytes per command; 39 bytes of room.
  kv::PjlLines lines;
  lines.Text("@PJL A=\"").Value(std::string(30, 'a')).Text("\"\n");
  lines.Text("@PJL B=\"").Value("bb").Text("\"\n");
  ASSERT_TRUE(lines.AppendTo(out));
  EXPECT_EQ(out.View(), "@PJL A=\"" + std::string(17, 'a') + "\"\n@PJL B=\"bb\"\n");

  // Two long values share the room; a multi-byte character is never split.
  kv::TextBuffer<30> two;
  ASSERT_TRUE(kv::PjlLines()
                  .Text("X=\"")
                  .Value("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")
                  .Text("\" Y=\"")
                  .Value(std::string(20, 'y'))
                  .Text("\"\n")
                  .AppendTo(two));
  EXPECT_EQ(two.View(),
            "X=\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\" Y=\"" + std::string(9, 'y') + "\"\n");

  // A value in a code page is cut by whole characters of that code page.
  kv::TextBuffer<12> ansi;
  ASSERT_TRUE(
      kv::PjlLines().Text("N=\"").Value(u"B\u00FCro \"1\"", "CP1252").Text("\"\n").AppendTo(ansi));
  EXPECT_EQ(ansi.View(), "N=\"B\xFCro ~\"\n");

  // Fixed texts that do not fit give nothing at all.
  kv::TextBuffer<8> small;
  small.Append("x");
  EXPECT_FALSE(kv::PjlLines().Text("@PJL A=\"").Value("v").Text("\"\n").AppendTo(small));
  EXPECT_EQ(small.View(), "x");
}

}  // namespace
