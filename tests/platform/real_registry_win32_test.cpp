// The machine on the system's own registry: what the plug-in reads and writes is in the real
// registry, below the machine's private key, and nowhere else.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/per_job_record.h"
#include "jobstream/stored_job_record.h"
#include "platform/registry.h"
#include "settings/queue_fixture.h"
#include "settings/user_policy_store.h"
#include "support/backend_choice.h"
#include "support/host_probe.h"
#include "support/stored_job_fixture.h"

namespace {

namespace sj = kv::stored_job;

constexpr const char16_t* kGuid = kStoredJobGuid;
const std::u16string& kUserKey = kStoredJobUserKey;

// The private key of a hive, below HKEY_CURRENT_USER; the tree is made if it is not yet.
std::u16string HivePath(const char16_t* hive) {
  EXPECT_EQ(sim::machine().StartRealRegistry(), 0u);
  return sim::machine().RealKeys().TreePath() + u"\\" + hive;
}

class RealRegistryJobTest : public StoredJobFixture {
 protected:
  void SetUp() override {
    StoredJobFixture::SetUp();
    ASSERT_TRUE(sim::machine().UsesReal(sim::Facility::Registry));
    auto s = S();
    s.Set<"jobStorageEnabled">(1);
    s.Set<"jobStorageMode">(2);
    s.Set<"autoJobNumbering">(1);
    s.Set<"jobNameIsCustom">(0);
    s.SetText<"jobUserName">(u"JDOE");
  }
  std::uint32_t Counter() const { return U32(sj::kCounter); }

  RealFacility real_{sim::Facility::Registry};
};

TEST_F(RealRegistryJobTest, TheJobCounterIsReadFromAndAdvancedInTheRealRegistry) {
  const std::u16string userKey = HivePath(u"HKEY_CURRENT_USER") + u"\\" + kUserKey;
  // Put there by the system's own call, not by the machine.
  ASSERT_TRUE(PutHostRegistryValue(userKey, u"iJobCount", REG_SZ, Narrow("42\0\0\0", 5)));
  ASSERT_EQ(Fill(), 1u);
  EXPECT_EQ(Counter(), 42u);
  EXPECT_EQ(HostRegistryValue(userKey, u"iJobCount"), Narrow("43\0\0\0", 5));
  // The machine's own view agrees, and the host's real user key holds nothing of it.
  const auto seen = sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kUserKey, u"iJobCount");
  ASSERT_TRUE(seen);
  EXPECT_EQ(std::vector<std::uint8_t>(seen->data.begin(), seen->data.end()), Narrow("43\0\0\0", 5));
  EXPECT_FALSE(HostRegistryKeyExists(kUserKey));
}

TEST_F(RealRegistryJobTest, TheTreeGoesWithTheMachine) {
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Name", REG_SZ,
                                  sim::SzBytes(u"abc"));
  const std::u16string tree = sim::machine().RealKeys().TreePath();
  ASSERT_FALSE(tree.empty());
  const auto bytes = sim::SzBytes(u"abc");
  EXPECT_EQ(HostRegistryValue(tree + u"\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", u"Name"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  sim::machine().Reset();
  EXPECT_FALSE(HostRegistryKeyExists(tree));
  // A fresh machine has a fresh key, with none of the old values.
  EXPECT_FALSE(sim::machine().RegistryValueAt(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Name"));
  EXPECT_NE(sim::machine().RealKeys().TreePath(), tree);
}

TEST_F(RealRegistryJobTest, OnlyTheMachinesOwnKeysAreReached) {
  HKEY key = reinterpret_cast<HKEY>(1);
  const HKEY others[] = {reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u)),
                         reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000004u)),
                         reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x12345678u))};
  for (HKEY other : others) {
    EXPECT_EQ(RegOpenKeyExW(other, u"Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key, nullptr);
  }
  // The private tree's parents are not reachable by a path.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"..\\HKEY_LOCAL_MACHINE", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // A closed handle is no longer taken.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(sim::machine().OpenHandleCount(), 2u);  // the key and the test's queue
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

class RealPolicyStoreTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    SetGuid(kGuid);
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"iJobCount", REG_SZ,
                                    sim::SzBytes(u"1"));
  }
  RealFacility real_{sim::Facility::Registry};
};

TEST_F(RealPolicyStoreTest, PoliciesAreReadFromAndWrittenToTheRealRegistry) {
  const std::u16string store =
      HivePath(u"HKEY_CURRENT_USER") + u"\\" + kUserKey + u"\\UserPolicyStore";
  ASSERT_TRUE(PutHostRegistryValue(store, u"QuilDisableColor", REG_DWORD, {1, 0, 0, 0}));
  kv::CurrentUserPrinterSettings settings(printer_);
  ASSERT_TRUE(settings.IsOpen());
  EXPECT_FALSE(settings.JustCreated());
  DWORD value = 0;
  EXPECT_TRUE(settings.ReadDword(u"QuilDisableColor", &value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(settings.WriteDword(u"QuilDisableDuplex", 7));
  EXPECT_EQ(HostRegistryValue(store, u"QuilDisableDuplex"),
            (std::vector<std::uint8_t>{7, 0, 0, 0}));
  EXPECT_TRUE(settings.DeleteValue(u"QuilDisableColor"));
  EXPECT_FALSE(HostRegistryValue(store, u"QuilDisableColor"));
}

}  // namespace
