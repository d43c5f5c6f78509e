/*
 * Tests the per-user policy store of a printer queue and the policies it drives.
 * CurrentUserPrinterSettings opens a UserPolicyStore key below a per-user key named by the queue's
 * GUID, then reads, writes and deletes values there. PrintPolicyHelper does the same by policy
 * index once attached. ApplyPrintPolicies reads the colour policy from that store and the
 * retention switch from printer data, then edits a settings record and the public DEVMODE. The
 * fixtures set the GUID, create the user key and write store values straight into the simulated
 * registry.
 */
#include "settings/print_policies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "queue_fixture.h"
#include "settings/print_policy_helper.h"
#include "settings/user_policy_store.h"
#include "support/default_record.h"

namespace {

using kv::CurrentUserPrinterSettings;
using kv::PrintPolicyHelper;

constexpr const char16_t* kGuid = u"{0B7D2C19-5E4A-4F3B-A1C2-77E0D9B4C6A8}";
// The queue's GUID names its per-user key, and the policy store is a subkey of that key.
const std::u16string kUserKey = std::u16string(u"Software\\Corvantis\\") + kGuid;
const std::u16string kStoreKey = kUserKey + u"\\UserPolicyStore";

// Narrows each int to one byte, to build registry data of exact length for any type.
std::vector<BYTE> Bytes(std::initializer_list<int> list) {
  std::vector<BYTE> v;
  for (int b : list) v.push_back(static_cast<BYTE>(b));
  return v;
}

class PolicyStoreTest : public QueueTest {
 protected:
  // A queue with its per-user key, as the settings code leaves it after the first request.
  void WithUserKey() {
    // Naming the GUID alone is not enough; the user key has to exist as well.
    SetGuid(kGuid);
    // Writing any value creates the user key itself.
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"iJobCount", REG_SZ,
                                    sim::SzBytes(u"1"));
  }
  // Writes straight into the store key, bypassing the classes under test.
  void Policy(std::u16string_view name, DWORD type, std::vector<BYTE> data) {
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kStoreKey, name, type, std::move(data));
  }
};

TEST_F(PolicyStoreTest, WithoutGuidNothingIsReadOrCreated) {
  CurrentUserPrinterSettings store(printer_);
  EXPECT_FALSE(store.IsOpen());
  // Putting kSentinel in both the value and the last error shows what a failing call leaves
  // untouched and which error it sets.
  DWORD value = kSentinel;
  SetLastError(kSentinel);
  EXPECT_FALSE(store.ReadDword(u"QuilDisableColor", &value));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(value, kSentinel);
  EXPECT_FALSE(store.WriteDword(u"QuilDisableColor", 1));
  // No key is created along the way, not even the top of the per-user path.
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Corvantis"));
}

TEST_F(PolicyStoreTest, OpensOnlyBelowAnExistingUserKey) {
  SetGuid(kGuid);
  {
    CurrentUserPrinterSettings store(printer_);
    EXPECT_FALSE(store.IsOpen());
    // Opening fails, and the missing-key error is kept in LastError.
    EXPECT_EQ(store.LastError(), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  }
  // The user key's first creation belongs to the settings code, which counts on seeing it.
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, kUserKey));

  WithUserKey();
  {
    CurrentUserPrinterSettings store(printer_);
    EXPECT_TRUE(store.IsOpen());
    // The user key exists but the store below it is new, so JustCreated is set and the read finds
    // nothing. The second instance opens the store that now exists.
    EXPECT_TRUE(store.JustCreated());
    DWORD value = kSentinel;
    EXPECT_FALSE(store.ReadDword(u"QuilDisableColor", &value));
  }
  EXPECT_TRUE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, kStoreKey));
  CurrentUserPrinterSettings again(printer_);
  EXPECT_TRUE(again.IsOpen());
  EXPECT_FALSE(again.JustCreated());
}

TEST_F(PolicyStoreTest, ReadDwordTakesExactlyFourBytesAsStored) {
  WithUserKey();
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool ok;
    DWORD value;
    DWORD error;
  } cases[] = {
      {"dword", REG_DWORD, sim::DwordBytes(0x10001), true, 0x10001, kSentinel},
      // Big-endian values are handed on unswapped.
      {"big-endian", REG_DWORD_BIG_ENDIAN, Bytes({0, 0, 0, 1}), true, 0x01000000, kSentinel},
      {"text", REG_SZ, sim::SzBytes(u"1"), false, kSentinel, ERROR_INVALID_DATA},
      {"short", REG_DWORD, Bytes({1, 0}), false, kSentinel, ERROR_INVALID_DATA},
      {"long", REG_DWORD, Bytes({1, 0, 0, 0, 0, 0}), false, kSentinel, ERROR_MORE_DATA},
      {"binary", REG_BINARY, Bytes({1, 0, 0, 0}), false, kSentinel, ERROR_INVALID_DATA},
  };
  // Only REG_DWORD and REG_DWORD_BIG_ENDIAN data of exactly four bytes succeed. Fewer bytes or
  // another type give ERROR_INVALID_DATA, more bytes give ERROR_MORE_DATA, and success leaves the
  // last error as it was.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Policy(u"QuilDisableColor", c.type, c.data);
    CurrentUserPrinterSettings store(printer_);
    DWORD value = kSentinel;
    SetLastError(kSentinel);
    EXPECT_EQ(store.ReadDword(u"QuilDisableColor", &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(GetLastError(), c.error);
  }
  CurrentUserPrinterSettings store(printer_);
  DWORD value = 0;
  SetLastError(kSentinel);
  // A name with no stored value reports ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(store.ReadDword(u"ManagedDuplex", &value));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PolicyStoreTest, ReadStringWithinItsLength) {
  WithUserKey();
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool ok;
    std::u16string text;
  } cases[] = {
      {"text", REG_SZ, sim::SzBytes(u"Disabled"), true, u"Disabled"},
      {"expandable, kept", REG_EXPAND_SZ, sim::SzBytes(u"%TEMP%\\kv"), true, u"%TEMP%\\kv"},
      {"no terminator", REG_SZ, Bytes({'a', 0, 'b', 0}), true, u"ab"},
      {"odd size", REG_SZ, Bytes({'a', 0, 'b'}), true, u"a"},
      {"stops at the first zero", REG_SZ, Bytes({'a', 0, 0, 0, 'b', 0}), true, u"a"},
      {"number", REG_DWORD, sim::DwordBytes(1), false, u""},
      {"empty", REG_SZ, {}, false, u""},
  };
  // REG_SZ and REG_EXPAND_SZ come back unexpanded, up to the first zero character or the data's
  // end, where a lone odd byte is dropped. Other types and empty data fail and leave text
  // unchanged.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Policy(u"QuilUpdatePolicy", c.type, c.data);
    CurrentUserPrinterSettings store(printer_);
    std::u16string text = u"unchanged";
    EXPECT_EQ(store.ReadString(u"QuilUpdatePolicy", &text), c.ok);
    EXPECT_EQ(text, c.ok ? c.text : u"unchanged");
  }
}

TEST_F(PolicyStoreTest, WritesAndDeletes) {
  WithUserKey();
  CurrentUserPrinterSettings store(printer_);
  ASSERT_TRUE(store.WriteString(u"QuilServicesTab", u"Hide"));
  ASSERT_TRUE(store.WriteDword(u"ManagedDuplex", 2));
  const auto text =
      sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kStoreKey, u"QuilServicesTab");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, REG_SZ);
  EXPECT_EQ(text->data, sim::SzBytes(u"Hide"));
  const auto number =
      sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kStoreKey, u"ManagedDuplex");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->type, REG_DWORD);
  EXPECT_EQ(number->data, sim::DwordBytes(2));

  // A value longer than the probe is still deleted.
  ASSERT_TRUE(store.WriteString(u"QuilOnlineDiag", std::u16string(300, u'x').c_str()));
  EXPECT_TRUE(store.DeleteValue(u"QuilOnlineDiag"));
  EXPECT_EQ(store.LastError(), ERROR_SUCCESS);
  SetLastError(kSentinel);
  // Deleting a value that is already gone reports ERROR_FILE_NOT_FOUND both in LastError and as
  // the thread's last error.
  EXPECT_FALSE(store.DeleteValue(u"QuilOnlineDiag"));
  EXPECT_EQ(store.LastError(), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(kSentinel);
  // A null name is refused with ERROR_INVALID_DATA.
  EXPECT_FALSE(store.DeleteValue(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(PolicyStoreTest, HelperByIndexAndWithoutStore) {
  WithUserKey();
  Policy(u"QuilDisableColor", REG_DWORD, sim::DwordBytes(7));
  // A helper that was never attached has no store, and its reads and writes fail with
  // ERROR_INVALID_DATA.
  PrintPolicyHelper empty;
  DWORD value = kSentinel;
  SetLastError(kSentinel);
  EXPECT_FALSE(empty.ReadDword(kv::kPolicyDisableColor, &value));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(empty.WriteString(u"QuilUpdatePolicy", u"x"));

  PrintPolicyHelper helper;
  ASSERT_TRUE(helper.Attach(printer_));
  // Index 13 names QuilDisableColor, which was written above as 7.
  EXPECT_TRUE(helper.ReadDword(13, &value));
  EXPECT_EQ(value, 7u);
  // Indexes outside 0 to 14 are rejected with ERROR_INVALID_PARAMETER for both reads and writes;
  // PolicyName(15) returning null below marks the end of the name table.
  for (int index : {-1, 15, 1000}) {
    SetLastError(kSentinel);
    EXPECT_FALSE(helper.ReadDword(index, &value)) << index;
    EXPECT_FALSE(helper.WriteDword(index, 1)) << index;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Index 14 is QuilUpdatePolicy, so a write by index reads back by name, and after the delete a
  // read by index fails.
  EXPECT_TRUE(helper.WriteString(14, u"Auto"));
  std::u16string text;
  EXPECT_TRUE(helper.ReadString(u"QuilUpdatePolicy", &text));
  EXPECT_EQ(text, u"Auto");
  EXPECT_TRUE(helper.DeleteValue(14));
  EXPECT_FALSE(helper.ReadString(14, &text));
  EXPECT_STREQ(reinterpret_cast<const char*>(kv::PolicyName(0)),
               reinterpret_cast<const char*>(u"ManagedGrayscale"));
  EXPECT_EQ(kv::PolicyName(15), nullptr);
}

class PrintPolicyTest : public PolicyStoreTest {
 protected:
  // Each test starts from the default settings record. The public DEVMODE starts at colour 1 and
  // is reached through the DEVOBJ, which also carries the queue handle.
  void SetUp() override {
    PolicyStoreTest::SetUp();
    record_ = DefaultWorkingRecord();
    pub_.dmColor = 1;
    devobj_.hPrinter = printer_;
    devobj_.pPublicDM = &pub_;
  }
  // Each call wraps record_'s bytes anew; the tests set values through one S() and read them back
  // through another.
  kv::devmode::Record S() { return kv::devmode::Record(record_.data()); }

  std::vector<BYTE> record_;
  DEVMODEW pub_{};
  DEVOBJ devobj_{};
};

TEST_F(PrintPolicyTest, ColourPolicyForcesAndLiftsMonochrome) {
  WithUserKey();
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> policy;  // none: no value
    uint32_t grayscale;
    bool changed;
    uint32_t grayscaleAfter;
    short colour;  // settings and public DEVMODE; 9 = untouched
  } cases[] = {
      {"forced", REG_DWORD, sim::DwordBytes(1), 0, true, 1, 1},
      {"forced by the low word only", REG_DWORD, sim::DwordBytes(0x20001), 0, true, 1, 1},
      {"lifted", REG_DWORD, sim::DwordBytes(0x10000), 1, true, 0, 2},
      {"nothing to lift", REG_DWORD, sim::DwordBytes(0x10000), 0, false, 0, 9},
      {"zero", REG_DWORD, sim::DwordBytes(0), 1, false, 1, 9},
      // Taken as stored: a big-endian 1 reads as 0x01000000 and lifts.
      {"big-endian", REG_DWORD_BIG_ENDIAN, Bytes({0, 0, 0, 1}), 1, true, 0, 2},
      {"big-endian low word", REG_DWORD_BIG_ENDIAN, Bytes({1, 0, 0, 0}), 0, true, 1, 1},
      {"text is not a number", REG_SZ, sim::SzBytes(u"1"), 0, false, 0, 9},
      {"no policy", REG_NONE, {}, 1, false, 1, 9},
  };
  // A non-zero low word forces grayscale, writing grayscale 1 and colour 1 to both the record and
  // the DEVMODE; 0x20001 has low word 1 and so forces. A zero low word with a non-zero high word
  // lifts grayscale only when it was set, writing colour 2. Big-endian bytes 0,0,0,1 read as
  // 0x01000000, whose low word is 0, so they lift.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The store key is removed each round so no earlier policy value carries over.
    RegDeleteKeyW(HKEY_CURRENT_USER, kStoreKey.c_str());
    if (c.type != REG_NONE) Policy(u"QuilDisableColor", c.type, c.policy);
    S().Set<"qualityOptions">(c.grayscale, kv::kGrayscaleWord);
    S().Set<"color">(9);
    pub_.dmColor = 9;
    EXPECT_EQ(kv::ApplyPrintPolicies(&devobj_, S()), c.changed);
    EXPECT_EQ(S().Get<"qualityOptions">(kv::kGrayscaleWord), c.grayscaleAfter);
    EXPECT_EQ(S().Get<"color">(), c.colour);
    EXPECT_EQ(pub_.dmColor, c.colour);
  }
}

TEST_F(PrintPolicyTest, ForcedWithoutPublicDevmode) {
  WithUserKey();
  Policy(u"QuilDisableColor", REG_DWORD, sim::DwordBytes(1));
  devobj_.pPublicDM = nullptr;
  // With no public DEVMODE, the policy still changes the settings record.
  EXPECT_TRUE(kv::ApplyPrintPolicies(&devobj_, S()));
  EXPECT_EQ(S().Get<"color">(), 1);
}

TEST_F(PrintPolicyTest, QueueWithoutGuidHasNoPolicies) {
  // A store that is there but that the queue does not name is not the queue's.
  Policy(u"QuilDisableColor", REG_DWORD, sim::DwordBytes(1));
  S().Set<"qualityOptions">(0, kv::kGrayscaleWord);
  // No WithUserKey call was made, so the queue names no GUID and the forcing value is never read.
  EXPECT_FALSE(kv::ApplyPrintPolicies(&devobj_, S()));
  EXPECT_EQ(S().Get<"qualityOptions">(kv::kGrayscaleWord), 0u);
}

TEST_F(PrintPolicyTest, RetentionDisabledByPrinterData) {
  struct Case {
    uint32_t mode;
    std::optional<DWORD> disable;
    bool changed;
    uint32_t enabled;
  } cases[] = {{1, 1, true, 0}, {4, 0, false, 1}, {0, 1, false, 1}, {2, std::nullopt, false, 1}};
  // In these cases retention is switched off only for mode 1 with QuilDisableJobRetention set to
  // 1. Mode 4 with 0, mode 0 with 1, and mode 2 without the value leave it enabled and report no
  // change.
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.disable)
      sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"QuilDisableJobRetention",
                                     REG_DWORD, sim::DwordBytes(*c.disable));
    else
      DeletePrinterDataW(printer_, u"QuilDisableJobRetention");
    S().Set<"jobStorageMode">(c.mode);
    S().Set<"jobStorageEnabled">(1);
    EXPECT_EQ(kv::ApplyPrintPolicies(&devobj_, S()), c.changed);
    EXPECT_EQ(S().Get<"jobStorageEnabled">(), c.enabled);
  }
}

}  // namespace
