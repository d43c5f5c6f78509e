/*
 * Tests the per-user printer key CVXCommon opens under HKCU Software\Corvantis\<guid>, where the
 * GUID is read from the printer's VXPresetRoot data, and the values kept there: the application
 * name and the job-storage dialog flag. It also tests how BidiCache looks up cached values across
 * the printer's data and the user stores. The fixture sets the process image to a word processor,
 * because a spooler process only opens existing keys. Returned buffers are Record blocks freed by
 * Release, and some tests check leaked records and open handles at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/registry.h"
#include "queue_fixture.h"
#include "settings/bidi_cache.h"
#include "settings/vx_common.h"

namespace {

using kv::CVXCommon;

constexpr const char16_t* kGuid = u"{6C1F1B0E-3D1A-4E55-9C3B-0A7E5D2F9B11}";
// The HKCU subkey expected for kGuid.
const std::u16string kUserKey = std::u16string(u"Software\\Corvantis\\") + kGuid;

class UserSettingsTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    sim::machine().SetProcessImage(u"C:\\Program Files\\Office\\WINWORD.EXE");
  }
  // Frees buffers from GetJobStorageDialogFlag and GetCachedValue as Record blocks.
  void Release(BYTE* data) {
    void* p = data;
    kv::Release(&p, kv::AllocKind::Record);
  }
};

TEST_F(UserSettingsTest, WithoutGuidNothingIsReadOrWritten) {
  // The disposition keeps its sentinel when no GUID is set, which shows nothing was opened or
  // created.
  DWORD disposition = kSentinel;
  EXPECT_EQ(CVXCommon::OpenUserPrinterKey(printer_, true, &disposition), nullptr);
  EXPECT_EQ(disposition, kSentinel);
  EXPECT_FALSE(CVXCommon::WriteAppName(printer_, "WINWORD.EXE"));
  BYTE* bytes = nullptr;
  DWORD size = 0;
  bool created = false;
  EXPECT_FALSE(CVXCommon::GetJobStorageDialogFlag(printer_, &bytes, &size, &created));
  // Not even the parent key is created when the GUID is missing.
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Corvantis"));

  // A value the user store holds is not found either: only the driver's cache counts.
  sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey + u"\\VXBIDIInfo", u"MODEL_NAME",
                                  REG_SZ, sim::SzBytes(u"user"));
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"MODEL_NAME", REG_SZ,
                                 sim::SzBytes(u"plain"));
  // Built with false, the cache leaves printer_ open; the owning case at the end shows the
  // opposite.
  kv::BidiCache cache(printer_, false);
  DWORD type = kSentinel;
  // Without a GUID, neither the HKCU bidi value nor the plain PrinterDriverData value answers, and
  // the type is left untouched.
  EXPECT_FALSE(cache.GetCachedValue(u"MODEL_NAME", &bytes, &size, &type));
  EXPECT_EQ(type, kSentinel);
  // The value is added after the cache was built, yet it is found, so each lookup reads the store
  // and nothing is fixed at construction.
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\BidiCache", u"MODEL_NAME", REG_SZ,
                                 sim::SzBytes(u"cache"));
  ASSERT_TRUE(cache.GetCachedValue(u"MODEL_NAME", &bytes, &size, &type));
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(bytes)), u"cache");
  Release(bytes);
}

TEST_F(UserSettingsTest, KeyCreatedVolatileOnlyForSessionClientPorts) {
  struct Case {
    const char16_t* port;
    bool isVolatile;
  } cases[] = {{u"IP_10.0.0.5", false}, {u"TS003", true}};
  for (const auto& c : cases) {
    SetPort(c.port);
    SetGuid(kGuid);
    DWORD disposition = 0;
    HKEY key = CVXCommon::OpenUserPrinterKey(printer_, true, &disposition);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // Only the GUID key follows the port; Software\Corvantis stays non-volatile in both cases.
    EXPECT_EQ(sim::machine().RegistryKeyIsVolatile(HKEY_CURRENT_USER, kUserKey), c.isVolatile);
    EXPECT_FALSE(sim::machine().RegistryKeyIsVolatile(HKEY_CURRENT_USER, u"Software\\Corvantis"));
    // A second open reports the key as already existing.
    key = CVXCommon::OpenUserPrinterKey(printer_, true, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // Deleted so the next case creates it again and sees REG_CREATED_NEW_KEY.
    RegDeleteKeyW(HKEY_CURRENT_USER, kUserKey.c_str());
  }
  // The spooler only opens.
  sim::machine().SetProcessImage(u"C:\\Windows\\System32\\SPOOLSV.EXE");
  // Even when asked to create, a spooler process gets null, and the deleted key stays absent.
  EXPECT_EQ(CVXCommon::OpenUserPrinterKey(printer_, true, nullptr), nullptr);
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, kUserKey));
}

TEST_F(UserSettingsTest, GuidThatWouldReachAnotherKeyIsRefused) {
  // A GUID with "..\" would leave Software\Corvantis. It is refused like the empty GUID, and no
  // parent key appears.
  SetGuid(u"x\\..\\Policies");
  EXPECT_EQ(CVXCommon::OpenUserPrinterKey(printer_, true, nullptr), nullptr);
  SetGuid(u"");
  EXPECT_EQ(CVXCommon::OpenUserPrinterKey(printer_, true, nullptr), nullptr);
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Corvantis"));
}

TEST_F(UserSettingsTest, AppNameAndJobStorageDialogFlag) {
  SetGuid(kGuid);
  char name[8];
  // Reading fails before anything has been written.
  EXPECT_FALSE(CVXCommon::ReadAppName(printer_, name, sizeof(name)));
  ASSERT_TRUE(CVXCommon::WriteAppName(printer_, "WINWORD.EXE"));
  auto stored = sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kUserKey, u"AppName");
  ASSERT_TRUE(stored);
  // The name is stored as binary: 12 bytes, the 11 narrow characters of "WINWORD.EXE" plus the
  // terminator.
  EXPECT_EQ(stored->type, REG_BINARY);
  EXPECT_EQ(stored->data.size(), 12u);
  ASSERT_TRUE(CVXCommon::ReadAppName(printer_, name, sizeof(name)));
  // The 8-byte buffer takes 7 characters and the terminator.
  EXPECT_STREQ(name, "WINWORD");  // cut to the buffer, terminated

  // The key is removed, so the flag read has to create it.
  RegDeleteKeyW(HKEY_CURRENT_USER, kUserKey.c_str());
  BYTE* bytes = nullptr;
  DWORD size = 0;
  bool created = false;
  // With no stored value, the flag is created with default 1, and created reports this.
  ASSERT_TRUE(CVXCommon::GetJobStorageDialogFlag(printer_, &bytes, &size, &created));
  EXPECT_TRUE(created);
  ASSERT_EQ(size, 1u);
  EXPECT_EQ(bytes[0], 1);
  Release(bytes);

  // A stored 0 is returned as is, and created stays false.
  sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"ShowJobStorageDlg", REG_BINARY,
                                  std::vector<BYTE>{0});
  ASSERT_TRUE(CVXCommon::GetJobStorageDialogFlag(printer_, &bytes, &size, &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(bytes[0], 0);  // the user's choice stays
  Release(bytes);
  EXPECT_EQ(RecordsLeaked(), 0);
}

// The lookup order is the BidiCache subkey, the HKCU VXBIDIInfo key, plain PrinterDriverData, then
// the HKEY_USERS .DEFAULT copy.
TEST_F(UserSettingsTest, CachedValuesSearchTheFourStoresInOrder) {
  SetGuid(kGuid);
  const std::u16string bidi = kUserKey + u"\\VXBIDIInfo";
  sim::machine().SetRegistryValue(HKEY_USERS, u".DEFAULT\\" + bidi, u"V", REG_SZ,
                                  sim::SzBytes(u"default-user"));
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"V", REG_SZ,
                                 sim::SzBytes(u"plain"));
  sim::machine().SetRegistryValue(HKEY_CURRENT_USER, bidi, u"V", REG_SZ, sim::SzBytes(u"user"));
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\BidiCache", u"V", REG_SZ,
                                 sim::SzBytes(u"cache"));
  kv::BidiCache cache(printer_, false);
  // After each answer, the store that gave it is removed so the next store is reached.
  for (const char16_t* expected : {u"cache", u"user", u"plain", u"default-user"}) {
    BYTE* bytes = nullptr;
    DWORD size = 0, type = 0;
    ASSERT_TRUE(cache.GetCachedValue(u"V", &bytes, &size, &type));
    EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(bytes)), expected);
    EXPECT_EQ(type, REG_SZ);
    Release(bytes);
    // Take the store that answered away.
    if (std::u16string(expected) == u"cache")
      DeletePrinterDataExW(printer_, u"PrinterDriverData\\BidiCache", u"V");
    else if (std::u16string(expected) == u"user")
      sim::machine().SetRegistryValue(HKEY_CURRENT_USER, bidi, u"V", REG_SZ, {});
    else if (std::u16string(expected) == u"plain")
      DeletePrinterDataW(printer_, u"V");
  }
  // The cache is still alive here, and the only handle is the fixture's printer_.
  EXPECT_EQ(sim::machine().OpenHandleCount(), 1u);
  EXPECT_EQ(RecordsLeaked(), 0);
}

TEST_F(UserSettingsTest, CachedTextWithoutTerminatorComesBackTerminated) {
  // "MX" with a terminator is returned as stored. The odd 3-byte value is completed with a zero
  // byte to read "MX". The multi-string "A\0\0B" reads as text only up to its first null, giving
  // "A".
  struct Case {
    std::vector<BYTE> stored;
    DWORD type;
    std::u16string text;
  } cases[] = {
      {{'M', 0, 'X', 0}, REG_SZ, u"MX"},
      {{'M', 0, 'X'}, REG_SZ, u"M\u0058"},  // odd size: the half unit is completed by zeros
      {{'A', 0, 0, 0, 'B', 0}, REG_MULTI_SZ, u"A"},
  };
  for (const auto& c : cases) {
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\BidiCache", u"T", c.type,
                                   c.stored);
    kv::BidiCache cache(printer_, false);
    BYTE* bytes = nullptr;
    DWORD size = 0, type = 0;
    ASSERT_TRUE(cache.GetCachedValue(u"T", &bytes, &size, &type));
    // The reported size is the stored byte count; the added terminator is not counted.
    EXPECT_EQ(size, c.stored.size());
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(bytes)), c.text);
    Release(bytes);
  }
  // A binary value gets exactly its bytes.
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\BidiCache", u"B", REG_BINARY,
                                 std::vector<BYTE>{7, 8, 9});
  kv::BidiCache cache(printer_, false);
  BYTE* bytes = nullptr;
  DWORD size = 0, type = 0;
  ASSERT_TRUE(cache.GetCachedValue(u"B", &bytes, &size, &type));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(bytes[2], 9);
  Release(bytes);
}

TEST_F(UserSettingsTest, OwningReaderClosesItsHandle) {
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Office", &own, nullptr));
  { kv::BidiCache cache(own, true); }
  EXPECT_EQ(sim::machine().OpenHandleCount(), 1u);
}

}  // namespace
