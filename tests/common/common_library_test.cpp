// The common library's text and exception classes.
#include <gtest/gtest.h>

#include "common/multi_type_string.h"
#include "common/tandor_exception.h"
#include "common/tandor_string.h"
#include "platform/text_codec.h"
#include "support/sim_fixture.h"

namespace {

// plain.Contains matches exactly and folded.Contains ignores case. Both find the empty part, and
// neither finds "kvbmini.dllx", which runs past the end of the text.
TEST(CommonLibrary, StringsCompareExactlyOrIgnoringCase) {
  const kv::CTandorString plain(u"C:\\Drivers\\KvbMini.dll");
  const kv::CTandorCiString folded(plain);
  struct Case {
    const char16_t* part;
    bool exact, ignoringCase;
  } cases[] = {
      {u"KvbMini.dll", true, true},    {u"KVBMINI.DLL", false, true},
      {u"kvbmini.dllx", false, false}, {u"", true, true},
      {u"c:\\drivers", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain.Contains(c.part), c.exact) << platform::Utf8(c.part);
    EXPECT_EQ(folded.Contains(c.part), c.ignoringCase) << platform::Utf8(c.part);
  }
  EXPECT_TRUE(folded == u"c:\\drivers\\kvbmini.DLL");
  EXPECT_FALSE(plain == u"c:\\drivers\\kvbmini.DLL");
  // "Drivers" starts at index 3 of "C:\Drivers\...", so a search from 4 misses it. A start of 100,
  // past the end, also returns npos instead of failing.
  EXPECT_EQ(folded.Find(u"DRIVERS", 4), kv::CTandorString::npos);
  EXPECT_EQ(folded.Find(u"DRIVERS", 100), kv::CTandorString::npos);
}

TEST(CommonLibrary, StringsNeverReadPastTheirTextOrANull) {
  // A null pointer makes an empty string whose c_str still yields a terminator to read.
  const kv::CTandorString none(static_cast<const WCHAR*>(nullptr));
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.c_str()[0], 0);
  const WCHAR unterminated[3] = {u'a', u'b', u'c'};
  // The counted constructor takes exactly the 3 given units, and Left(4) stops at the string's end
  // when the text is shorter.
  EXPECT_EQ(kv::CTandorString(unterminated, 3).View(), u"abc");
  EXPECT_EQ(kv::CTandorString(u"abcdef").Left(4).View(), u"abcd");
  EXPECT_EQ(kv::CTandorString(u"ab").Left(4).View(), u"ab");
  kv::CTandorString folder(u"C:\\x");
  EXPECT_FALSE(folder.EndsWith(u"\\"));
  folder += u"\\";
  EXPECT_TRUE(folder.EndsWith(u"\\"));
  EXPECT_FALSE(kv::CTandorString(u"").EndsWith(u"\\"));
}

TEST(CommonLibrary, MultiTypeStringForms) {
  // FromBytes widens each byte through the machine's code page, so 0xE9 becomes U+00E9: two bytes
  // in UTF-8 and one in ANSI. A null buffer gives empty text whatever the count.
  const BYTE bytes[] = {'A', 0xE9, 'Z'};
  const auto widened = kv::MultiTypeString::FromBytes(bytes, sizeof bytes);
  EXPECT_EQ(widened.Wide().View(), u"A\u00e9Z");
  EXPECT_EQ(widened.Utf8(), "A\xc3\xa9Z");
  EXPECT_EQ(widened.Ansi(), "A\xe9Z");  // the machine's code page is CP1252
  EXPECT_EQ(kv::MultiTypeString::FromUtf8("\xc3\xa9").Wide().View(), u"\u00e9");
  EXPECT_EQ(kv::MultiTypeString::FromAnsi("\xe9").Wide().View(), u"\u00e9");
  EXPECT_TRUE(kv::MultiTypeString::FromBytes(nullptr, 5).Wide().IsEmpty());
}

TEST(CommonLibrary, ExceptionCarriesTheErrorAndWhereItWasRaised) {
  for (DWORD error : {ERROR_INVALID_PARAMETER, ERROR_INVALID_DATA, ERROR_NOT_ENOUGH_MEMORY}) {
    // The raise is caught through the CTandorDebugInfo base, and the object must also be a
    // CTandorException. The recorded function is gtest's TestBody, where the macro was used.
    try {
      KV_RAISE(error);
    } catch (const kv::CTandorDebugInfo& info) {
      const auto* e = dynamic_cast<const kv::CTandorException*>(&info);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Error(), error);
      EXPECT_STREQ(info.Function(), "TestBody");
      EXPECT_GT(info.Line(), 0);
    }
  }
}

}  // namespace
