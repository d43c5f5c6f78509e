/*
 * Tests CVXCommon's text helpers: wide-to-narrow conversion in a chosen code page and back,
 * splitting a file name from a path, and opening a web address through the registered http
 * handler. Converted strings are Record blocks, released through Free, and the leak count is
 * checked after the conversions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/registry.h"
#include "queue_fixture.h"
#include "settings/vx_common.h"

namespace {

using kv::CVXCommon;

class TextFormsTest : public SimTest {};

// Release takes the address of a void*, so the typed pointer is first copied into one and freed as
// a Record block, the kind the conversions allocate.
template <typename T>
void Free(T* p) {
  void* v = p;
  kv::Release(&v, kv::AllocKind::Record);
}

TEST_F(TextFormsTest, NarrowAndWideInTheSystemCodePageAndUtf8) {
  char* ansi = CVXCommon::ToNarrow(u"Caf\u00e9 \u20ac", kv::CP_ACP);
  ASSERT_NE(ansi, nullptr);
  // The euro sign becomes 0x80, a byte outside Latin-1, so the page is really consulted rather
  // than the code units being cut to 8 bits.
  EXPECT_STREQ(ansi, "Caf\xE9 \x80");  // CP1252
  // ToWide takes no code-page argument; getting the original text back shows it decodes with the
  // same ANSI page.
  WCHAR* back = CVXCommon::ToWide(ansi);
  EXPECT_EQ(std::u16string(back), u"Caf\u00e9 \u20ac");
  Free(ansi);
  Free(back);

  char* utf8 = CVXCommon::ToNarrow(u"\u65e5\u672c", kv::CP_UTF8);
  EXPECT_STREQ(utf8, "\xE6\x97\xA5\xE6\x9C\xAC");
  Free(utf8);

  // Switching the ANSI encoding to CP932 makes CP_ACP a double-byte page, so one character becomes
  // the two bytes checked below.
  sim::machine().SetAnsiEncoding("CP932");
  char* sjis = CVXCommon::ToNarrow(u"\u65e5", kv::CP_ACP);
  EXPECT_STREQ(sjis, "\x93\xFA");
  Free(sjis);
  // Null input gives null, with nothing allocated.
  EXPECT_EQ(CVXCommon::ToNarrow(nullptr, kv::CP_ACP), nullptr);
  EXPECT_EQ(RecordsLeaked(), 0);
}

TEST_F(TextFormsTest, FileNameOfPath) {
  // The file name comes back upper-cased, and a path ending in a backslash gives an empty name.
  // The 300-character path is cut to "C:\" plus 252 letters, 255 characters, in the copy, and the
  // name is those 252 letters upper-cased.
  struct Case {
    std::u16string path;
    std::u16string copy;
    std::u16string name;
  } cases[] = {
      {u"C:\\Program Files\\Office\\winword.exe", u"C:\\Program Files\\Office\\winword.exe",
       u"WINWORD.EXE"},
      {u"notepad.exe", u"notepad.exe", u"NOTEPAD.EXE"},
      {u"C:\\dir\\", u"C:\\dir\\", u""},
      {u"C:\\" + std::u16string(300, u'a'), u"C:\\" + std::u16string(252, u'a'),
       std::u16string(252, u'A')},
  };
  for (const auto& c : cases) {
    // FileNameOfPath takes no sizes, so both buffers are 256 WCHARs, enough for the 255-character
    // results above.
    WCHAR copy[256], name[256];
    ASSERT_TRUE(CVXCommon::FileNameOfPath(c.path.c_str(), copy, name));
    EXPECT_EQ(std::u16string(copy), c.copy);
    EXPECT_EQ(std::u16string(name), c.name);
  }
}

TEST_F(TextFormsTest, OnlyPlainWebAddressesAreOpened) {
  const std::u16string tooLong(253, u'a');  // with "http://" one over 259
  // Host with path and query, bracketed IPv6 with port, and IPv4 are opened. Quotes, spaces,
  // backslash paths, a leading slash, empty input and an overlong address are refused without
  // reaching the shell.
  struct Case {
    std::u16string address;
    bool opened;
  } cases[] = {
      {u"printhost.example/preview?id=12&x=1", true},
      {u"[2001:db8::7]:8080/", true},
      {u"192.0.2.7/status", true},
      {u"host\" --flag", false},
      {u"host two", false},
      {u"..\\..\\cmd.exe", false},
      {u"/etc/passwd", false},
      {u"", false},
      {tooLong, false},
      {std::u16string(252, u'a'), true},
  };
  // Registers an http open command, so a browser is found for the cases.
  sim::machine().SetRegistryValue(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", u"", REG_SZ,
                                  sim::SzBytes(u"\"C:\\browser.exe\" \"%1\""));
  for (const auto& c : cases) {
    sim::machine().Shell().opens.clear();
    EXPECT_EQ(CVXCommon::OpenWebAddress(c.address.c_str()), c.opened) << c.address.size();
    ASSERT_EQ(sim::machine().Shell().opens.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(sim::machine().Shell().opens[0].verb, u"open");
      EXPECT_EQ(sim::machine().Shell().opens[0].file, u"http://" + c.address);
    }
  }
  // With result 31, a valid address is still reported as not opened.
  sim::machine().Shell().result = 31;  // no association
  EXPECT_FALSE(CVXCommon::OpenWebAddress(u"printhost"));
  // Without a registered browser nothing is opened.
  sim::machine().Shell().result = 42;
  sim::machine().Shell().opens.clear();
  sim::machine().SetRegistryValue(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", u"", REG_SZ,
                                  sim::SzBytes(u""));
  EXPECT_FALSE(CVXCommon::OpenWebAddress(u"printhost"));
  EXPECT_TRUE(sim::machine().Shell().opens.empty());
}

}  // namespace
