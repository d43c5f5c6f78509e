/*
 * Drives UpgradeSettingsInfo against the simulated registry of the printer named Office.
 * SaveState, which acts only inside a spooler process, copies the legacy VX media and tray records
 * from PrinterDriverData into Count, Indices and Names values under UpgradeInfo\Previous. It then
 * marks UpgradeInfo\SaveState and deletes the legacy values. Remap later pairs the Previous and
 * Current lists by name to translate tray and media indices in a working-form record and in the
 * public DEVMODEW. The fixtures write registry values directly, so each test builds exactly the
 * state that SaveState or Remap will find.
 */
#include "devmode/upgrade_settings_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/spooler_process.h"
#include "devmode/upgrade_lists.h"
#include "platform/spooler.h"
#include "support/sim_fixture.h"

namespace {

using namespace kv::devmode;

constexpr char16_t kDriverData[] = u"PrinterDriverData";
constexpr char16_t kInfo[] = u"PrinterDriverData\\UpgradeInfo";
constexpr char16_t kPrevious[] = u"PrinterDriverData\\UpgradeInfo\\Previous";
constexpr char16_t kCurrent[] = u"PrinterDriverData\\UpgradeInfo\\Current";

// Same layout as the legacy values: each name in UTF-16, a zero unit, then the index as four
// little-endian bytes.
std::vector<BYTE> Legacy(const std::vector<ListEntry>& entries) {
  std::vector<BYTE> out;
  for (const ListEntry& e : entries) {
    for (char16_t c : e.name) {
      out.push_back(static_cast<BYTE>(c));
      out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.insert(out.end(), {0, 0});
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(e.index >> shift));
  }
  return out;
}

class UpgradeSettingsInfoTest : public OfficeQueueTest {
 protected:
  void Set(const char16_t* key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    sim::machine().SetPrinterValue(u"Office", key, name, type, data);
  }
  std::optional<sim::RegistryValue> At(const char16_t* key, const char16_t* name) {
    return sim::machine().PrinterValueAt(u"Office", key, name);
  }
  void PutLegacyLists() {
    Set(kDriverData, u"VXMediaCount", REG_DWORD, sim::DwordBytes(2));
    Set(kDriverData, u"VXMEDIAINFOREGDATA", REG_BINARY, Legacy({{2, u"Plain"}, {9, u"Glossy"}}));
    Set(kDriverData, u"VXTrayCount", REG_DWORD, sim::DwordBytes(3));  // one more than present
    Set(kDriverData, u"VXTRAYINFOREGDATA", REG_BINARY, Legacy({{7, u"Tray 2"}, {259, u"Tray 1"}}));
  }
  // Count, indices and names are written as separate values, so a count can disagree with the
  // data, which the Remap fixture relies on.
  void PutList(const char16_t* key, const char16_t* prefix, DWORD count,
               const std::vector<ListEntry>& entries) {
    const std::u16string p(prefix);
    Set(key, (p + u"Count").c_str(), REG_DWORD, sim::DwordBytes(count));
    Set(key, (p + u"Indices").c_str(), REG_BINARY, IndexBytes(entries));
    Set(key, (p + u"Names").c_str(), REG_MULTI_SZ, NameBytes(entries));
  }
};

// Only the last path component decides, compared without regard to case: a directory named
// spoolsv.exe or a longer file name ending in it does not count, and a 2000-unit directory in the
// path does not stop the match.
TEST_F(UpgradeSettingsInfoTest, SpoolerProcessIsKnownByItsImageName) {
  struct {
    const char16_t* path;
    bool spooler;
  } cases[] = {{u"C:\\Windows\\System32\\spoolsv.exe", true},
               {u"C:\\WINDOWS\\system32\\SPOOLSV.EXE", true},
               {u"C:\\Windows\\System32\\PrintIsolationHost.exe", true},
               {u"printisolationhost.exe", true},
               {u"C:\\Program Files\\Office\\WINWORD.EXE", false},
               {u"C:\\Tools\\notspoolsv.exe", false},
               {u"C:\\spoolsv.exe\\app.exe", false}};
  for (const auto& c : cases) {
    sim::machine().SetProcessImage(c.path);
    EXPECT_EQ(IsSpoolerProcess(), c.spooler);
  }
  sim::machine().SetProcessImage(u"C:\\" + std::u16string(2000, u'd') + u"\\spoolsv.exe");
  EXPECT_TRUE(IsSpoolerProcess());
}

TEST_F(UpgradeSettingsInfoTest, SaveStateCopiesTheLegacyListsOnceAndDeletesThem) {
  sim::machine().SetProcessImage(u"C:\\Windows\\System32\\spoolsv.exe");
  PutLegacyLists();
  UpgradeSettingsInfo info;
  // The second argument is the source version that a stored SaveState is compared with further
  // down.
  EXPECT_TRUE(info.SaveState(printer_, 0x00010020));

  // 0xFFFFFFFF is the pending mark; Remap refuses to work while it is stored (see the "state
  // pending" case).
  EXPECT_EQ(At(kInfo, u"SaveState")->data, sim::DwordBytes(0xFFFFFFFF));
  EXPECT_EQ(At(kPrevious, u"MediaCount")->data, sim::DwordBytes(2));
  EXPECT_EQ(At(kPrevious, u"MediaIndices")->type, REG_BINARY);
  // Indices and names go to separate values, so the empty names given to IndexBytes here do not
  // affect the bytes compared.
  EXPECT_EQ(At(kPrevious, u"MediaIndices")->data, IndexBytes({{2, u""}, {9, u""}}));
  EXPECT_EQ(At(kPrevious, u"MediaNames")->type, REG_MULTI_SZ);
  EXPECT_EQ(At(kPrevious, u"MediaNames")->data, sim::MultiSzBytes({u"Plain", u"Glossy"}));
  EXPECT_EQ(At(kPrevious, u"TrayCount")->data, sim::DwordBytes(2));  // the records present
  EXPECT_EQ(At(kPrevious, u"TrayIndices")->data, IndexBytes({{7, u""}, {259, u""}}));
  EXPECT_EQ(At(kPrevious, u"TrayNames")->data, sim::MultiSzBytes({u"Tray 2", u"Tray 1"}));
  for (const char16_t* legacy :
       {u"VXMediaCount", u"VXMEDIAINFOREGDATA", u"VXTrayCount", u"VXTRAYINFOREGDATA"})
    EXPECT_FALSE(At(kDriverData, legacy).has_value());

  // A second conversion finds the state pending and copies nothing again.
  PutLegacyLists();
  // Still reports success although nothing is copied.
  EXPECT_TRUE(info.SaveState(printer_, 0x00010020));
  EXPECT_TRUE(At(kDriverData, u"VXMediaCount").has_value());
  EXPECT_EQ(At(kPrevious, u"TrayCount")->data, sim::DwordBytes(2));

  // A state equal to the source version stops the save.
  Set(kInfo, u"SaveState", REG_DWORD, sim::DwordBytes(0x00010020));
  EXPECT_FALSE(info.SaveState(printer_, 0x00010020));
  EXPECT_EQ(At(kInfo, u"SaveState")->data, sim::DwordBytes(0x00010020));
  EXPECT_TRUE(At(kDriverData, u"VXMediaCount").has_value());
}

TEST_F(UpgradeSettingsInfoTest, SaveStateOutsideTheSpoolerOrWithoutListsDoesLittle) {
  PutLegacyLists();
  UpgradeSettingsInfo info;
  sim::machine().SetProcessImage(u"C:\\Program Files\\Office\\WINWORD.EXE");
  // Outside a spooler process SaveState reports false before writing any state.
  EXPECT_FALSE(info.SaveState(printer_, 0x00010020));
  EXPECT_FALSE(At(kInfo, u"SaveState").has_value());

  sim::machine().SetProcessImage(u"C:\\Windows\\System32\\spoolsv.exe");
  // A null printer handle or a zero version is refused without writing a state either.
  EXPECT_FALSE(info.SaveState(nullptr, 0x00010020));
  EXPECT_FALSE(info.SaveState(printer_, 0));
  EXPECT_FALSE(At(kInfo, u"SaveState").has_value());

  // Damaged legacy records: the state is marked, nothing is copied, nothing deleted.
  Set(kDriverData, u"VXMEDIAINFOREGDATA", REG_BINARY, {'P', 0, 'l', 0});
  // The media value now holds an unterminated name, which parses to no records.
  EXPECT_FALSE(info.SaveState(printer_, 0x00010020));
  EXPECT_EQ(At(kInfo, u"SaveState")->data, sim::DwordBytes(0xFFFFFFFF));
  EXPECT_FALSE(At(kPrevious, u"MediaNames").has_value());
  EXPECT_TRUE(At(kDriverData, u"VXMEDIAINFOREGDATA").has_value());
}

// Data writes to this printer need administrator rights, so SaveState cannot store its pending
// mark. The result then depends on any state already stored: none gives false, 0x00010022 gives
// true and 0x00010021 gives false.
TEST_F(UpgradeSettingsInfoTest, SaveStateWhenTheStateCannotBeWritten) {
  sim::PrinterConfig locked;
  locked.name = u"Locked";
  locked.dataWriteNeedsAdmin = true;
  sim::machine().AddPrinter(locked);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Locked", &h, nullptr));
  struct {
    std::optional<DWORD> state;
    bool result;
  } cases[] = {{std::nullopt, false}, {0x00010022, true}, {0x00010021, false}};
  for (const auto& c : cases) {
    if (c.state)
      sim::machine().SetPrinterValue(u"Locked", kInfo, u"SaveState", REG_DWORD,
                                     sim::DwordBytes(*c.state));
    UpgradeSettingsInfo info;
    EXPECT_EQ(info.SaveState(h, 0x00010020), c.result) << (c.state ? *c.state : 0);
  }
  ClosePrinter(h);
}

// Builds a state in which Remap has complete lists: SaveState equal to kCurrentVersion, and
// Previous and Current tray and media lists in which the same names carry different indices.
class RemapTest : public UpgradeSettingsInfoTest {
 protected:
  void SetUp() override {
    UpgradeSettingsInfoTest::SetUp();
    Prepare();
  }
  void Prepare() {
    Set(kInfo, u"SaveState", REG_DWORD, sim::DwordBytes(kCurrentVersion));
    PutList(kPrevious, u"Tray", 2, {{7, u"Tray 2"}, {8, u"Tray 3"}});
    PutList(kCurrent, u"Tray", 9, {{3, u"Tray 2"}, {4, u"Tray 3"}});  // count past the data
    PutList(kPrevious, u"Media", 2, {{9, u"Glossy"}, {2, u"Plain"}});
    PutList(kCurrent, u"Media", 1, {{5, u"Plain"}});

    rec_.assign(kWorkingFormSize, 0);
    Record r(rec_.data());
    r.Set<"documentSource">(8);  // Tray 3: the translated default source is 4
    r.Set<"documentMedia">(2);   // Plain: the translated default media is 5
    // Remap leaves slot 0 as it is, like documentSource. A value of 1000 or more names a media
    // used as a source, 1000 plus its index, so 1009 is Glossy and 1002 is Plain.
    const int32_t sources[8] = {8, 7, 1009, 5, 1002, 7, 0, -3};
    const int32_t media[8] = {2, 9, 2, 2, 0, 9, -1, 9};
    for (size_t i = 0; i < 8; ++i) {
      r.Set<"paperSelection.source">(sources[i], i);
      r.Set<"paperSelection.media">(media[i], i);
    }
    r.Set<"extraSource">(7);
    for (size_t i = 0; i < 2; ++i) {
      r.Set<"pageExceptions.inUse">(i == 0 ? 1 : 0, i);
      r.Set<"pageExceptions.source">(7, i);
      r.Set<"pageExceptions.media">(2, i);
    }
    pub_.dmDefaultSource = 7;
    pub_.dmMediaType = 2;
  }

  std::vector<BYTE> rec_;
  DEVMODEW pub_{};
};

TEST_F(RemapTest, TranslatesTraysAndMediaByName) {
  UpgradeSettingsInfo info;
  ASSERT_TRUE(info.Remap(printer_, &pub_, rec_.data()));
  ConstRecord r(rec_.data());
  EXPECT_EQ(r.Get<"documentSource">(), 8);  // itself unchanged
  EXPECT_EQ(r.Get<"documentMedia">(), 2);
  // index 7 "Tray 2" -> 3; media 9 unknown now -> the document's source; tray 5 has no name.
  const int32_t sources[8] = {8, 3, 4, 4, 1005, 7, 0, 4};
  const int32_t media[8] = {2, 5, 5, 5, 0, 5, 5, 9};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(r.Get<"paperSelection.source">(i), sources[i]) << i;
    EXPECT_EQ(r.Get<"paperSelection.media">(i), media[i]) << i;
  }
  // extraSource and the in-use page exception are translated like the slots, and the public
  // devmode's 7 and 2 become 3 and 5.
  EXPECT_EQ(r.Get<"extraSource">(), 3);
  EXPECT_EQ(r.Get<"pageExceptions.source">(0), 3);
  EXPECT_EQ(r.Get<"pageExceptions.media">(0), 5);
  EXPECT_EQ(r.Get<"pageExceptions.source">(1), 7);  // not in use
  EXPECT_EQ(r.Get<"pageExceptions.media">(1), 2);
  EXPECT_EQ(pub_.dmDefaultSource, 3);
  EXPECT_EQ(pub_.dmMediaType, 5u);
}

// Each case takes one input away from a complete set, including a zero count and a count of only
// two bytes. Remap must then report false and leave the record bytes and the public source and
// media as they were.
TEST_F(RemapTest, LeavesTheRecordAloneWithoutCompleteLists) {
  struct Case {
    const char* what;
    const char16_t* key;
    const char16_t* name;
    std::optional<std::pair<DWORD, std::vector<BYTE>>> value;  // none: deleted
  } cases[] = {
      {"state pending", kInfo, u"SaveState", {{REG_DWORD, sim::DwordBytes(0xFFFFFFFF)}}},
      {"state missing", kInfo, u"SaveState", std::nullopt},
      {"no current tray names", kCurrent, u"TrayNames", std::nullopt},
      {"names of the wrong type", kCurrent, u"TrayNames", {{REG_BINARY, {'A', 0, 0, 0}}}},
      {"indices of the wrong type", kPrevious, u"MediaIndices", {{REG_SZ, {'1', 0, 0, 0}}}},
      {"zero count", kPrevious, u"MediaCount", {{REG_DWORD, sim::DwordBytes(0)}}},
      {"short count", kPrevious, u"MediaCount", {{REG_DWORD, {1, 0}}}},
  };
  for (const Case& c : cases) {
    Prepare();
    if (c.value)
      Set(c.key, c.name, c.value->first, c.value->second);
    else
      ASSERT_EQ(DeletePrinterDataExW(printer_, c.key, c.name), ERROR_SUCCESS) << c.what;
    const std::vector<BYTE> before = rec_;
    DEVMODEW pub = pub_;
    UpgradeSettingsInfo info;
    EXPECT_FALSE(info.Remap(printer_, &pub, rec_.data())) << c.what;
    EXPECT_EQ(rec_, before) << c.what;
    EXPECT_EQ(pub.dmDefaultSource, 7) << c.what;
    EXPECT_EQ(pub.dmMediaType, 2u) << c.what;
  }
}

// dmDefaultSource is a 16-bit field, so the translated source 71000 cannot be stored there and
// Remap puts 15 instead, while the 32-bit record slot keeps 71000.
TEST_F(RemapTest, PublicSourceBeyondAWordFallsBackToFifteen) {
  PutList(kCurrent, u"Media", 1, {{70000, u"Plain"}});
  pub_.dmDefaultSource = 1002;  // Plain as a media source: 1000 + 70000
  UpgradeSettingsInfo info;
  ASSERT_TRUE(info.Remap(printer_, &pub_, rec_.data()));
  EXPECT_EQ(pub_.dmDefaultSource, 15);
  EXPECT_EQ(ConstRecord(rec_.data()).Get<"paperSelection.source">(4), 71000);
  // A null public devmode does not make Remap fail.
  EXPECT_TRUE(info.Remap(printer_, nullptr, rec_.data()));
}

}  // namespace
