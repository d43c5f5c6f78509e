/*
 * Checks the PJL text helpers. SanitizePjlText replaces characters that an encoding cannot carry
 * with a tilde, or empties the text when nothing else is left. PjlEncodingName maps encoding
 * numbers to the names that the sanitiser compares. Utf8Prefix cuts UTF-8 on a character boundary,
 * and ResolvePjlUserName chains these for a job record. The sanitiser is run in both its string
 * form and its fixed-buffer form, and the two must agree on every case. The user-name tests use
 * the office queue fixture, whose printer_ and simulated machine supply the printer handle and the
 * environment variables.
 */
#include "jobstream/pjl_text.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/per_job_record.h"
#include "platform/environment_vars.h"
#include "platform/text_codec.h"
#include "settings/environment.h"
#include "support/sim_fixture.h"

namespace {

using kv::SanitizePjlText;

// One sanitiser case: the input, the encoding name exactly as passed, the expected text, and the
// expected return. The return is 1 whenever anything changed, not a count: the
// newline-and-carriage-return case loses two characters and still answers 1.
struct SanitizeCase {
  std::u16string in;
  const char16_t* encoding;
  std::u16string out;
  int replaced;
};

TEST(PjlText, SanitizeByEncoding) {
  const SanitizeCase cases[] = {
      // Quotation mark and control bytes (ESC included) in every encoding.
      {u"a\"b", u"UTF8", u"a~b", 1},
      {u"a\"b", u"7bitEncoding", u"a~b", 1},
      {u"a\"b", u"8bitEncoding", u"a~b", 1},
      {u"x\x1B%-12345X", u"UTF8Subset", u"x~%-12345X", 1},
      {u"line\nnext\r", u"8bitEncoding", u"line~next~", 1},
      // Latin-1 survives only the 8-bit encoding and UTF-8.
      {u"Caf\u00E9", u"UTF8Subset", u"Caf~", 1},
      {u"Caf\u00E9", u"7bitEncoding", u"Caf~", 1},
      {u"Caf\u00E9", u"8bitEncoding", u"Caf\u00E9", 0},
      {u"Caf\u00E9", u"UTF8", u"Caf\u00E9", 0},
      {u"Caf\u00E9", u"INVALID_VXENCODING", u"Caf~", 1},
      // The encoding name is compared exactly.
      {u"Caf\u00E9", u"utf8", u"Caf~", 1},
      {u"\u0100", u"8bitEncoding", u"", 1},
      {u"~", u"7bitEncoding", u"~", 0},
      {u"\x7F", u"7bitEncoding", u"", 1},
      // UTF-8 mode: solidus, DEL and C1, the ranges at both ends, single units of the table.
      {u"Report/2024", u"UTF8", u"Report~2024", 1},
      {u"a\x7F\x9F\xA0", u"UTF8", u"a~~\xA0", 1},
      {u"\u0217\u0218\u02FF\u0300", u"UTF8", u"\u0217~~\u0300", 1},
      {u"\uFFEE\uFFEF\uFFFF", u"UTF8", u"\uFFEE~~", 1},
      {u"\u4E00\u4DFF", u"UTF8", u"\u4E00~", 1},
      {u"x\u01F6\u01FA\u200B\uFFE7", u"UTF8", u"x~\u01FA~~", 1},
      {u"x\u3040\u3041", u"UTF8", u"x~\u3041", 1},
      // Outside the BMP both surrogate halves go.
      {u"a\U0001F600b", u"UTF8", u"a~~b", 1},
      {u"a\U0001F600b", u"8bitEncoding", u"a~~b", 1},
      // Only excluded characters: the text is emptied.
      {u"//\u200B", u"UTF8", u"", 1},
      {u"", u"UTF8", u"", 0},
  };
  for (const auto& c : cases) {
    std::u16string text = c.in;
    EXPECT_EQ(SanitizePjlText(text, c.encoding), c.replaced) << platform::Utf8(c.in);
    EXPECT_EQ(text, c.out) << platform::Utf8(c.in) << " in " << platform::Utf8(c.encoding);
    // The buffer form agrees with the string form.
    WCHAR buffer[16] = {};
    // A 16-unit buffer holds at most 15 units and a terminator, so the input is cut to 15 first.
    // The expected text is the string form applied to that same cut, not c.out.
    const std::u16string in = c.in.substr(0, 15);
    std::copy(in.begin(), in.end(), buffer);
    std::u16string expected = in;
    SanitizePjlText(expected, c.encoding);
    SanitizePjlText(buffer, 16, c.encoding);
    EXPECT_EQ(std::u16string(buffer), expected);
  }
}

TEST(PjlText, BufferFormStaysInsideItsCapacity) {
  WCHAR buffer[4] = {u'"', u'"', u'"', u'"'};  // no terminator inside
  // With no terminator inside, the buffer form must stop at its capacity. It writes its terminator
  // into the last slot, and since the text is only quotes, it empties it.
  EXPECT_EQ(SanitizePjlText(buffer, 4, u"UTF8"), 1);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(std::u16string(buffer), u"");
  // A null buffer is not touched and answers 0.
  EXPECT_EQ(SanitizePjlText(nullptr, 4, u"UTF8"), 0);
}

TEST(PjlText, EncodingNames) {
  EXPECT_EQ(kv::PjlEncodingName(1), u"UTF8");
  EXPECT_EQ(kv::PjlEncodingName(4), u"UTF8Subset");
  EXPECT_EQ(kv::PjlEncodingName(3), u"8bitEncoding");
  // Numbers with no name give INVALID_VXENCODING, which matches no encoding, so é is replaced just
  // as under the 7-bit name.
  EXPECT_EQ(kv::PjlEncodingName(99), u"INVALID_VXENCODING");
}

TEST(PjlText, Utf8PrefixEndsOnACharacter) {
  const std::string text =
      "ab\xC3\xA9"
      "c\xE2\x82\xAC";  // ab é c €
  EXPECT_EQ(kv::Utf8Prefix(text, 100), text);
  // The limit counts bytes. A limit that would end inside a character backs off to the previous
  // boundary: é takes bytes 2 and 3, so a limit of 3 gives "ab". € takes bytes 5 to 7, so limits
  // of 6 and 7 give "abéc".
  EXPECT_EQ(kv::Utf8Prefix(text, 3), "ab");
  EXPECT_EQ(kv::Utf8Prefix(text, 4), "ab\xC3\xA9");
  EXPECT_EQ(kv::Utf8Prefix(text, 6),
            "ab\xC3\xA9"
            "c");
  EXPECT_EQ(kv::Utf8Prefix(text, 7),
            "ab\xC3\xA9"
            "c");
  EXPECT_EQ(kv::Utf8Prefix(text, 0), "");
}

class ResolvePjlUserNameTest : public OfficeQueueTest {
 protected:
  // Each call replaces the previous record, which frees it, so every pointer returned here is
  // passed straight into a single call.
  kv::PerJobRecord* Record(uint32_t encoding) {
    record_ = std::make_unique<kv::PerJobRecord>();
    record_->pjlEncoding = encoding;
    return record_.get();
  }
  std::unique_ptr<kv::PerJobRecord> record_;
};

TEST_F(ResolvePjlUserNameTest, NameIsSanitisedAndConverted) {
  EXPECT_FALSE(kv::ResolvePjlUserName(nullptr, u"jane", printer_));
  EXPECT_FALSE(kv::ResolvePjlUserName(Record(1), nullptr, printer_));
  // Encoding 1 is UTF-8, so ö is kept as its two UTF-8 bytes while the quotes become tildes. Under
  // encoding 2, ö is replaced.
  EXPECT_EQ(kv::ResolvePjlUserName(Record(1), u"J\u00F6rg \"x\"", printer_), "J\xC3\xB6rg ~x~");
  EXPECT_EQ(kv::ResolvePjlUserName(Record(2), u"J\u00F6rg", printer_), "J~rg");
}

TEST_F(ResolvePjlUserNameTest, EmptyBecomesUntitledOnlyWithAPrinter) {
  // Two quotes sanitise to an empty name. With a printer the empty name becomes UNTITLED; without
  // one, it stays empty.
  EXPECT_EQ(kv::ResolvePjlUserName(Record(1), u"\"\"", printer_), "UNTITLED");
  EXPECT_EQ(kv::ResolvePjlUserName(Record(1), u"", nullptr), "");
  EXPECT_EQ(kv::ResolvePjlUserName(Record(1), u"\x1B", nullptr), "");
}

TEST_F(ResolvePjlUserNameTest, NetWareOverrideReplacesTheName) {
  sim::machine().SetEnvironmentVariable(u"NWUSERNAME", u"NW\"JANE");
  WCHAR* name = nullptr;
  // The override must be visible to the lookup first. The string the lookup hands back is released
  // by the caller with kv::Release under AllocKind::Record.
  ASSERT_TRUE(kv::TheEnvironment().LookupCurrentUserName(true, &name));
  void* p = name;
  kv::Release(&p, kv::AllocKind::Record);
  // The environment name wins over the passed name, and its quote is still replaced.
  EXPECT_EQ(kv::ResolvePjlUserName(Record(1), u"jane", printer_), "NW~JANE");
}

}  // namespace
