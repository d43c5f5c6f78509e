/*
 * Tests the Environment singleton against the simulated machine: version class, account domain, a
 * recorded override of the user name, process kind, application facts and IsIcaSession. Most facts
 * are worked out on first request and kept. The tests show this by changing the machine afterwards
 * and counting system calls, with machine Reset plus ResetEnvironmentForTesting starting each
 * table case afresh. Returned names are record allocations the caller releases. RecordsLeaked and
 * OpenHandleCount confirm nothing stays allocated or open.
 */
#include "settings/environment.h"

#include <gtest/gtest.h>

#include "diagnostics/allocator.h"
#include "platform/environment_vars.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/netware_user_file.h"
#include "support/sim_fixture.h"

namespace {

constexpr const char16_t* kWinlogon = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr const char16_t* kUserFile = u"C:\\Windows\\vxmnwun.ini";

class EnvironmentTest : public SimTest {
 protected:
  kv::Environment& env() { return kv::TheEnvironment(); }

  static void SetWinlogon(const char16_t* value, std::span<const BYTE> data) {
    sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, kWinlogon, value, REG_SZ, data);
  }
  static std::u16string Domain(kv::Environment& e) {
    const WCHAR* d = e.GetAccountDomain();
    return d ? std::u16string(d) : u"<none>";
  }
  // Takes a returned buffer, gives back its text and releases it.
  static std::u16string Take(WCHAR* text) {
    std::u16string s = text ? std::u16string(text) : u"<none>";
    void* p = text;
    kv::Release(&p, kv::AllocKind::Record);
    return s;
  }
  static std::u16string Entry(const char16_t* key) {
    WCHAR out[256] = {};
    GetPrivateProfileStringW(u"NWUSERNAME", key, u"<none>", out, 256, u"vxmnwun.ini");
    return out;
  }
};

TEST_F(EnvironmentTest, VersionClassesAreWorkedOutOnce) {
  struct Case {
    DWORD major, minor;
    int versionClass;
  } cases[] = {{5, 0, 1}, {5, 1, 2}, {5, 2, 3},  {5, 3, 0},
               {6, 0, 4}, {6, 3, 4}, {10, 0, 6}, {4, 0, 6}};
  for (const auto& c : cases) {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
    sim::machine().SetVersion({c.major, c.minor, 1000, 1});
    EXPECT_EQ(env().GetPlatformVersionClass(), c.versionClass) << c.major << "." << c.minor;
    sim::machine().SetVersion({6, 1, 7601, 1});
    EXPECT_EQ(env().GetPlatformVersionClass(), c.versionClass);
    EXPECT_EQ(env().GetPlatformVersion().dwMinorVersion, c.minor);
    EXPECT_EQ(sim::machine().CallCount("GetVersionExW"), 1u);
  }
}

// Classes 4 and 6 take the domain from the process token. Class 2, a token that won't open, or a
// token domain over 127 units falls back to the Winlogon values: DefaultDomainName, then
// CachePrimaryDomain. A value without a terminator is still read ("CORP"), while a 300-byte value
// is skipped in favour of the next. No handle stays open in any case.
TEST_F(EnvironmentTest, AccountDomainSources) {
  const std::vector<BYTE> noTerminator = {'C', 0, 'O', 0, 'R', 0, 'P', 0};
  const std::vector<BYTE> tooLong(300, 'x');
  struct Case {
    const char* what;
    DWORD major, minor;
    bool tokenOpens;
    std::u16string userDomain;
    std::vector<BYTE> defaultDomain, cacheDomain;  // empty: value absent
    std::u16string expected;
  } cases[] = {
      {"class 4 asks the token", 6, 1, true, u"OFFICE", sim::SzBytes(u"WL"), {}, u"OFFICE"},
      {"class 6 asks the token", 10, 0, true, u"OFFICE", sim::SzBytes(u"WL"), {}, u"OFFICE"},
      {"class 2 reads Winlogon", 5, 1, true, u"OFFICE", sim::SzBytes(u"WL"), {}, u"WL"},
      {"denied token falls back", 10, 0, false, u"OFFICE", sim::SzBytes(u"WL"), {}, u"WL"},
      {"domain over 127 units falls back",
       6,
       3,
       true,
       std::u16string(128, u'D'),
       {},
       sim::SzBytes(u"CACHED"),
       u"CACHED"},
      {"value without terminator", 5, 2, true, u"", noTerminator, {}, u"CORP"},
      {"oversized value is skipped", 5, 2, true, u"", tooLong, sim::SzBytes(u"C2"), u"C2"},
  };
  for (const auto& c : cases) {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
    sim::machine().SetVersion({c.major, c.minor, 1000, 1});
    sim::machine().User().account.tokenOpens = c.tokenOpens;
    sim::machine().User().account.user.domain = c.userDomain;
    if (!c.defaultDomain.empty()) SetWinlogon(u"DefaultDomainName", c.defaultDomain);
    if (!c.cacheDomain.empty()) SetWinlogon(u"CachePrimaryDomain", c.cacheDomain);
    EXPECT_EQ(Domain(env()), c.expected) << c.what;
    EXPECT_EQ(sim::machine().OpenHandleCount(), 0u) << c.what;
  }
}

// An existing but empty Winlogon key gives an empty domain, and that answer is kept, so a value
// added later is not seen.
TEST_F(EnvironmentTest, EmptyWinlogonKeyGivesTheEmptyDomainOnce) {
  sim::machine().SetVersion({5, 1, 2600, 1});
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Domain(env()), u"");
  SetWinlogon(u"DefaultDomainName", sim::SzBytes(u"LATER"));
  EXPECT_EQ(Domain(env()), u"");
}

// A missing key gives null and is not kept, so the next call reads the value added meanwhile.
TEST_F(EnvironmentTest, MissingWinlogonKeyIsTriedAgain) {
  sim::machine().SetVersion({5, 1, 2600, 1});
  EXPECT_EQ(env().GetAccountDomain(), nullptr);
  SetWinlogon(u"DefaultDomainName", sim::SzBytes(u"LATER"));
  EXPECT_EQ(Domain(env()), u"LATER");
}

// With the override variable set and recording on, the name is returned and written to the user
// file with NOVELL=1 and the user's SID. Once the variable is gone, the next recording lookup
// returns the plain user name and removes those entries. ReadNetWareUserName then fails and sets
// the out pointer to null.
TEST_F(EnvironmentTest, NetWareOverrideIsRecordedThenCleanedUp) {
  sim::machine().SetEnvironmentVariable(u"USERNAME", u"jdoe");
  sim::machine().SetEnvironmentVariable(u"NWUSERNAME", u"NWJANE");
  WCHAR* name = nullptr;
  ASSERT_TRUE(env().LookupCurrentUserName(true, &name));
  EXPECT_EQ(Take(name), u"NWJANE");
  EXPECT_EQ(Entry(u"NOVELL"), u"1");
  EXPECT_EQ(Entry(u"NWUSERNAME"), u"NWJANE");
  EXPECT_EQ(Entry(u"NWUSERSID"), sim::machine().User().account.user.sid);
  ASSERT_TRUE(env().ReadNetWareUserName(&name));
  EXPECT_EQ(Take(name), u"NWJANE");

  sim::machine().RemoveEnvironmentVariable(u"NWUSERNAME");
  ASSERT_TRUE(env().LookupCurrentUserName(true, &name));
  EXPECT_EQ(Take(name), u"jdoe");
  EXPECT_EQ(Entry(u"NOVELL"), u"<none>");
  EXPECT_EQ(Entry(u"NWUSERNAME"), u"<none>");
  EXPECT_FALSE(env().ReadNetWareUserName(&name));
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(RecordsLeaked(), 0);
  EXPECT_EQ(sim::machine().OpenHandleCount(), 0u);
}

// With recording off, no file is created, and a stale record is left exactly as it was.
TEST_F(EnvironmentTest, WithoutRecordTheFileIsNeitherWrittenNorCleaned) {
  sim::machine().SetEnvironmentVariable(u"USERNAME", u"jdoe");
  sim::machine().SetEnvironmentVariable(u"NWUSERNAME", u"NWJANE");
  WCHAR* name = nullptr;
  ASSERT_TRUE(env().LookupCurrentUserName(false, &name));
  EXPECT_EQ(Take(name), u"NWJANE");
  EXPECT_FALSE(sim::machine().FileBytes(kUserFile));

  const std::string stale = "[NWUSERNAME]\r\nNOVELL=1\r\nNWUSERNAME=OLD\r\nNWUSERSID=S-1-5-18\r\n";
  sim::machine().PutFile(kUserFile, stale);
  sim::machine().RemoveEnvironmentVariable(u"NWUSERNAME");
  ASSERT_TRUE(env().LookupCurrentUserName(false, &name));
  EXPECT_EQ(Take(name), u"jdoe");
  EXPECT_EQ(sim::machine().FileBytes(kUserFile), stale);
}

TEST_F(EnvironmentTest, RecordedOverrideBelongsToItsUser) {
  sim::machine().SetEnvironmentVariable(u"USERNAME", u"jdoe");
  sim::machine().SetEnvironmentVariable(u"NWUSERNAME", u"ev\r\nil\x01]\r\n[X");
  WCHAR* name = nullptr;
  ASSERT_TRUE(env().LookupCurrentUserName(true, &name));
  Take(name);
  // Control characters and line breaks are dropped: removing \r, \n and \x01 from
  // "ev\r\nil\x01]\r\n[X" leaves "evil][X".
  EXPECT_EQ(Entry(u"NWUSERNAME"), u"evil][X");  // no control characters, no new lines

  // Another user neither gets the override nor removes it.
  sim::machine().User().account.user = {u"amy", u"OFFICE", u"S-1-5-21-7-7-7-1002"};
  sim::machine().RemoveEnvironmentVariable(u"NWUSERNAME");
  EXPECT_FALSE(env().ReadNetWareUserName(&name));
  ASSERT_TRUE(env().LookupCurrentUserName(true, &name));
  EXPECT_EQ(Take(name), u"amy");
  EXPECT_EQ(Entry(u"NWUSERNAME"), u"evil][X");

  // A record without an owner applies to no one, and any user's clean-up removes it.
  sim::machine().PutFile(kUserFile, "[NWUSERNAME]\r\nNOVELL=1\r\nNWUSERNAME=OLD\r\n");
  EXPECT_FALSE(env().ReadNetWareUserName(&name));
  ASSERT_TRUE(env().LookupCurrentUserName(true, &name));
  Take(name);
  EXPECT_EQ(Entry(u"NWUSERNAME"), u"<none>");
}

// A recorded name of 200 characters comes back as its first 126.
TEST_F(EnvironmentTest, RecordedNameIsCutTo126Characters) {
  const std::string sid(sim::machine().User().account.user.sid.begin(),
                        sim::machine().User().account.user.sid.end());
  sim::machine().PutFile(kUserFile, "[NWUSERNAME]\r\nNOVELL=1\r\nNWUSERNAME=" +
                                        std::string(200, 'n') + "\r\nNWUSERSID=" + sid + "\r\n");
  WCHAR* name = nullptr;
  ASSERT_TRUE(env().ReadNetWareUserName(&name));
  EXPECT_EQ(Take(name), std::u16string(126, u'n'));
}

// name starts as a non-null dummy to show it is overwritten. Without a user name the lookup fails
// with ERROR_NONE_MAPPED, and its buffer is released rather than leaked.
TEST_F(EnvironmentTest, NoUserNameReleasesTheBuffer) {
  sim::machine().User().account.user.name.clear();
  WCHAR* name = reinterpret_cast<WCHAR*>(8);
  SetLastError(kSentinel);
  EXPECT_FALSE(env().LookupCurrentUserName(false, &name));
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
  EXPECT_EQ(RecordsLeaked(), 0);
}

// Only the part after the last backslash counts, and the comparison is case-sensitive.
// "SPOOLSV.EXE" does not match, a folder named spoolsv.exe does not match, and a bare name does.
// The file name is read once per reset, so changing the image later changes nothing.
TEST_F(EnvironmentTest, ProcessKindComparesTheFileNameExactlyAndOnce) {
  struct Case {
    const char16_t* image;
    int spooler, isolationHost;
  } cases[] = {
      {u"C:\\Windows\\System32\\spoolsv.exe", 1, 0},
      {u"C:\\WINDOWS\\SYSTEM32\\SPOOLSV.EXE", 0, 0},
      {u"C:\\Windows\\System32\\PrintIsolationHost.exe", 0, 1},
      {u"C:\\Windows\\System32\\printisolationhost.exe", 0, 0},
      {u"C:\\Windows\\spoolsv.exe\\WINWORD.EXE", 0, 0},
      {u"spoolsv.exe", 1, 0},
  };
  for (const auto& c : cases) {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
    sim::machine().SetProcessImage(c.image);
    EXPECT_EQ(env().IsSpoolerProcess(), c.spooler) << std::u16string(c.image).size();
    EXPECT_EQ(env().IsPrintIsolationHostProcess(), c.isolationHost);
    sim::machine().SetProcessImage(u"C:\\Windows\\System32\\spoolsv.exe");
    EXPECT_EQ(env().IsSpoolerProcess(), c.spooler);
    EXPECT_EQ(sim::machine().CallCount("GetModuleFileNameW"), 1u);
  }
}

// FullPath keeps the wide path with its non-ASCII folder, and FileName gives the narrow last
// component. Building the facts also looks up the domain, once, and a later GetAccountDomain
// reuses it without opening the token again.
TEST_F(EnvironmentTest, ApplicationFactsNameTheExecutableAndLookUpTheDomain) {
  sim::machine().SetProcessImage(u"C:\\Program Files\\Büro\\Schreib.exe");
  kv::CTandorAppFlags* facts = env().GetAppFlags();
  ASSERT_NE(facts, nullptr);
  EXPECT_EQ(facts->FullPath(), u"C:\\Program Files\\Büro\\Schreib.exe");
  EXPECT_EQ(facts->FileName(), "Schreib.exe");
  EXPECT_EQ(env().GetAppFlags(), facts);
  EXPECT_EQ(sim::machine().CallCount("OpenProcessToken"), 1u);  // the domain, once
  EXPECT_EQ(Domain(env()), u"OFFICE");
  EXPECT_EQ(sim::machine().CallCount("OpenProcessToken"), 1u);
}

// "ICA" must appear in upper case but may sit anywhere in the name ("RDP-ICA"). Other casings, an
// empty value and an unset variable all give false. The variable changes between cases without a
// reset, so the answer is worked out on each call rather than kept.
TEST_F(EnvironmentTest, IcaSessionNames) {
  struct Case {
    const char16_t* session;  // null: unset
    bool ica;
  } cases[] = {{u"ICA-tcp#3", true}, {u"RDP-ICA", true}, {u"ica-tcp#3", false}, {u"IcA-tcp", false},
               {u"Console", false},  {u"", false},       {nullptr, false}};
  for (const auto& c : cases) {
    if (c.session)
      sim::machine().SetEnvironmentVariable(u"SESSIONNAME", c.session);
    else
      sim::machine().RemoveEnvironmentVariable(u"SESSIONNAME");
    EXPECT_EQ(env().IsIcaSession(), c.ica) << (c.session ? std::u16string(c.session).size() : 99);
  }
  EXPECT_EQ(RecordsLeaked(), 0);
}

}  // namespace
