/*
 * Tests the private profile calls, path resolution and whole-file reads of the simulated machine.
 * Profile names without a folder resolve to C:\Windows. The Read helper fixes the default to "dflt
 * " with trailing blanks, so the trimming of those blanks can be seen.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"
#include "support/sim_fixture.h"

namespace {

class ProfileTest : public SimTest {
 protected:
  // Builds the string from the returned count, so the result is exactly what the call says it
  // copied; size lets a test pass less than the whole buffer.
  std::u16string Read(LPCWSTR section, LPCWSTR key, LPCWSTR file, DWORD size = 64,
                      DWORD* result = nullptr) {
    WCHAR out[64] = {};
    const DWORD n = GetPrivateProfileStringW(section, key, u"dflt  ", out, size, file);
    if (result) *result = n;
    return std::u16string(out, n);
  }
};

TEST_F(ProfileTest, BareNamesLiveInTheWindowsFolderAndNamesIgnoreCase) {
  sim::machine().PutFile(u"C:\\Windows\\vxmnwun.ini",
                         "[NWUSERNAME]\r\nNOVELL = 1 \r\nNWUSERNAME=\"Jane Doe\"\r\n");
  // Sections and keys match without regard to case, and blanks around a value are dropped.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  } cases[] = {
      {u"nwusername", u"novell", u"1"},
      {u"NWUSERNAME", u"NWUserName", u"Jane Doe"},  // one pair of quotes goes
      {u"NWUSERNAME", u"Missing", u"dflt"},         // default without trailing blanks
      {u"Other", u"NOVELL", u"dflt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.section, c.key, u"vxmnwun.ini"), c.expected);
  // The integer form parses the same value and falls back to 7 when the key is missing.
  EXPECT_EQ(GetPrivateProfileIntW(u"NWUSERNAME", u"NOVELL", 7, u"vxmnwun.ini"), 1u);
  EXPECT_EQ(GetPrivateProfileIntW(u"NWUSERNAME", u"none", 7, u"vxmnwun.ini"), 7u);
}

// Reading abcdef into 4 units keeps abc and its terminator, while 7 units are enough for all six
// characters.
TEST_F(ProfileTest, CutValuesAndListsSayHowMuchCameBack) {
  sim::machine().PutFile(u"C:\\Windows\\a.ini", "[S]\r\nkey=abcdef\r\nk2=x\r\n[T]\r\n");
  DWORD n = 0;
  EXPECT_EQ(Read(u"S", u"key", u"a.ini", 4, &n), u"abc");
  EXPECT_EQ(n, 3u);  // size - 1
  EXPECT_EQ(Read(u"S", u"key", u"a.ini", 7, &n), u"abcdef");
  EXPECT_EQ(n, 6u);

  WCHAR list[16];
  // A null section lists the section names, each ended by a null, with one more null at the end;
  // the count leaves out that last null, so S and T give 4.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", list, 16, u"a.ini"), 4u);
  EXPECT_EQ(std::u16string(list, 5), std::u16string(u"S\0T\0\0", 5));
  EXPECT_EQ(GetPrivateProfileStringW(u"S", nullptr, u"", list, 16, u"a.ini"), 7u);
  EXPECT_EQ(std::u16string(list, 8), std::u16string(u"key\0k2\0\0", 8));
  EXPECT_EQ(GetPrivateProfileStringW(u"S", nullptr, u"", list, 5, u"a.ini"), 3u);  // size - 2
}

// A full path and a bare name reach the same file, and a key that differs only in case replaces
// the old value. A null value removes one key and a null key removes a whole section; the emptied
// section keeps its header.
TEST_F(ProfileTest, WritesAddReplaceAndDelete) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"JobAcct2-7", u"User", u"amy", u"C:\\Windows\\j.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"JobAcct2-7", u"user", u"bob", u"j.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"k", u"v", u"j.ini"));
  EXPECT_EQ(Read(u"JobAcct2-7", u"User", u"j.ini"), u"bob");
  ASSERT_TRUE(WritePrivateProfileStringW(u"JobAcct2-7", u"User", nullptr, u"j.ini"));
  EXPECT_EQ(Read(u"JobAcct2-7", u"User", u"j.ini"), u"dflt");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", nullptr, nullptr, u"j.ini"));
  EXPECT_EQ(Read(u"Other", u"k", u"j.ini"), u"dflt");
  EXPECT_EQ(*sim::machine().FileBytes(u"c:\\windows\\J.INI"), "[JobAcct2-7]\r\n");

  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"j.ini"));  // flush only
  SetLastError(kSentinel);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoSuchDir\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);  // the folder is missing
}

// Lookups ignore case at every level. HostPath yields an empty name for anything that climbs above
// the drive, names a stream or is relative.
TEST_F(ProfileTest, PathsResolveWithoutCaseAndStayInsideTheMachine) {
  sim::machine().PutFile(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVUI0001.DLL", "MZ");
  EXPECT_EQ(GetFileAttributesW(u"c:\\WINDOWS\\system32\\SPOOL\\drivers\\X64\\3\\kvui0001.dll"),
            FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(platform::HostPath(u"C:\\Windows\\..\\..\\etc\\passwd").empty());
  EXPECT_TRUE(platform::HostPath(u"C:\\Windows\\win.ini:stream").empty());
  EXPECT_TRUE(platform::HostPath(u"relative\\path").empty());

  WCHAR dir[32];
  EXPECT_EQ(GetTempPathW(5, dir), 17u);  // "C:\Windows\Temp\" and its terminator
  EXPECT_EQ(GetTempPathW(17, dir), 16u);
  EXPECT_EQ(std::u16string(dir), u"C:\\Windows\\Temp\\");
}

TEST_F(ProfileTest, WholeFileReadFailsOverItsLimitAndKeepsNoBytes) {
  const std::string content(5000, 'x');  // more than one read chunk
  sim::machine().PutFile(u"C:\\Windows\\big.xml", content);
  struct Case {
    size_t limit;
    bool ok;
  } cases[] = {{4999, false}, {5000, true}, {5001, true}, {SIZE_MAX, true}, {0, false}};
  // The limit is inclusive, so 5000 passes and 4999 does not, and a limit of 0 fails. A failure
  // empties the output and sets ERROR_FILE_TOO_LARGE, while success leaves the last error
  // untouched.
  for (const auto& c : cases) {
    std::string bytes = "stale";
    SetLastError(0xdeadbeef);
    EXPECT_EQ(platform::ReadWholeFile(u"C:\\Windows\\big.xml", &bytes, c.limit), c.ok) << c.limit;
    EXPECT_EQ(GetLastError(), c.ok ? 0xdeadbeef : ERROR_FILE_TOO_LARGE) << c.limit;
    EXPECT_EQ(bytes, c.ok ? content : std::string()) << c.limit;
  }
}

}  // namespace
