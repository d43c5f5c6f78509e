// The finer rules of the DevMode requests, against the static library: the process's facts
// are started afresh for each test, so the spooler and an application can both be played.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "devmode/devmode_merge.h"
#include "devmode/resolution_limit.h"
#include "platform/print_forms.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/devmode_request_fixture.h"

namespace {

using kv::devmode::ConstRecord;
using kv::devmode::Record;

// This GUID is both the restricted user's preset value and the name of the per-user registry key
// and profile section that hold the job counter.
constexpr const char16_t* kGuid = u"{6F1C2A44-93B0-4D5E-8E1A-2C7B5D0F9A31}";
constexpr const WCHAR* kDriverData = u"PrinterDriverData";
constexpr const WCHAR* kUpgradeComplete = u"UpgradeOEMDevModeComplete";

// FlipPagesUp is computed from a bare working form: landscape with vertical duplex or portrait
// with horizontal gives 1, and two pages per sheet turn the content, so portrait at index 2
// behaves like landscape while index 4 does not; simplex gives 0, and with manual duplex the
// record's own flipPagesUp is returned.
TEST(FlipPagesUp, FollowsContentTurnAndDuplex) {
  const struct {
    SHORT orientation;
    DWORD pagesPerSheetIndex;
    SHORT duplex;
    DWORD manualDuplex, flip;
    DWORD expected;
  } cases[] = {
      {DMORIENT_LANDSCAPE, 1, DMDUP_VERTICAL, 0, 0, 1},
      {DMORIENT_LANDSCAPE, 1, DMDUP_HORIZONTAL, 0, 0, 0},
      {DMORIENT_PORTRAIT, 2, DMDUP_VERTICAL, 0, 0, 1},  // two pages per sheet turn the content
      {DMORIENT_PORTRAIT, 4, DMDUP_HORIZONTAL, 0, 0, 0},
      {DMORIENT_PORTRAIT, 1, DMDUP_HORIZONTAL, 0, 0, 1},
      {DMORIENT_LANDSCAPE, 2, DMDUP_HORIZONTAL, 0, 0, 1},
      {DMORIENT_PORTRAIT, 1, DMDUP_SIMPLEX, 0, 0, 0},
      {DMORIENT_LANDSCAPE, 1, DMDUP_VERTICAL, 1, 0, 0},  // manual duplex keeps its own
      {DMORIENT_PORTRAIT, 1, DMDUP_SIMPLEX, 1, 1, 1},
  };
  for (const auto& c : cases) {
    // A zeroed working form, so only the five fields set below can affect the result.
    Bytes w(kv::devmode::kWorkingFormSize, 0);
    Record r(w.data());
    r.Set<"orientation">(c.orientation);
    r.Set<"pagesPerSheetIndex">(c.pagesPerSheetIndex);
    r.Set<"duplex">(c.duplex);
    r.Set<"manualDuplex">(c.manualDuplex);
    r.Set<"flipPagesUp">(c.flip);
    EXPECT_EQ(kv::devmode::FlipPagesUp(w.data()), c.expected)
        << c.orientation << " " << c.pagesPerSheetIndex << " " << c.duplex << " " << c.manualDuplex;
  }
}

// LimitedResolution halves the dpi until the longer side fits, from either side: 32000 tenths of a
// millimetre is about 126 inches, still 37795 pixels at 300 dpi but 18898 at 150, so 150 is the
// answer; 150 is the floor, and negative device-dependent qualities are returned as they are.
TEST(ResolutionLimit, HalvesUntilTheLongerSideFits) {
  const struct {
    SHORT width, length, dpi, expected;
  } cases[] = {
      {2100, 10160, 1200, 600},  // 40 inches: 48000 pixels at 1200, 24000 at 600
      {10160, 2100, 1200, 600},  // either side
      {32000, 2100, 1200, 150},  // still too large at 300
      {2100, 2970, 1200, 1200},  // A4 fits
      {2100, 32000, 150, 150},   // nothing below 150
      {2100, 10160, -4, -4},     // device-dependent qualities stay
  };
  for (const auto& c : cases)
    EXPECT_EQ(kv::devmode::LimitedResolution(c.width, c.length, c.dpi), c.expected)
        << c.width << "x" << c.length << " at " << c.dpi;
}

// The page size is taken from the spooler's forms: paper size 2 is looked up as the Banner form,
// which is just over 40 inches and drops to 600, and Letter stays at 1200; a size with no form
// falls back to the public DEVMODE's own size. Mode 0 limits only when appFlags has 0x10000, mode
// 2 never limits, and appFlags 0x100 makes the record's paper size win over the public one.
TEST_F(DevModeLibraryTest, ResolutionLimitLooksTheFormUp) {
  sim::machine().Spooler().forms = {
      {u"Letter", FORM_BUILTIN, {215900, 279400}, {}},
      {u"Banner", FORM_USER, {210000, 1016001}, {}},  // rounds up to 10161 tenths
  };
  const struct {
    const char* what;
    SHORT paperSize;
    DWORD appFlags, mode;
    SHORT expected;
  } cases[] = {
      {"the banner form", 2, 0, 1, 600},
      {"letter", 1, 0, 1, 1200},
      {"unknown form: the public size", 40, 0, 1, 1200},
      {"mode 0 with the application flag", 2, 0x10000, 0, 600},
      {"mode 0 without it", 2, 0, 0, 1200},
      {"mode 2 never", 2, 0x10000, 2, 1200},
      {"private paper wins", 1, 0x100, 1, 600},
  };
  for (const auto& c : cases) {
    const Bytes in = Input([&](Record r) {
      r.Set<"resolutionLimitMode">(c.mode);
      r.Set<"appFlags">(c.appFlags);
      // Every record holds paper size 2, so only cases where the record's paper wins, or where the
      // public size is also 2, look at the Banner form.
      r.Set<"paperSize">(2);
    });
    // Resetting to the host defaults each case stops one case's public values from leaking into
    // the next.
    pubIn_ = host::DefaultPublicDevMode();
    pubIn_.dmPaperSize = c.paperSize;
    pubIn_.dmPrintQuality = 1200;
    pubIn_.dmYResolution = 1200;
    pubOut_ = pubIn_;
    ASSERT_FALSE(Run(OEMDM_VALIDATE, in).empty()) << c.what;
    EXPECT_EQ(pubOut_.dmPrintQuality, c.expected) << c.what;
    EXPECT_EQ(pubOut_.dmYResolution, c.expected) << c.what;
  }
}

TEST_F(DevModeLibraryTest, OldRecordOfVersion19IsConvertedAs20OnA52Upgrade) {
  const Bytes in = Input([](Record r) { r.Set<"dwVersion">(0x00010019); });
  const struct {
    const char16_t* oldVersion;
    DWORD saveState;  // the conversion's source version stops the save when equal
  } cases[] = {{u"5.2.1", 0x00010020}, {u"5.1.0", 0xFFFFFFFF}};
  for (const auto& c : cases) {
    SetPrinterText(kDriverData, u"OldDriverVersion", c.oldVersion);
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\UpgradeInfo", u"SaveState",
                                   REG_DWORD, sim::DwordBytes(0x00010020));
    ASSERT_FALSE(Run(OEMDM_CONVERT, in).empty());
    EXPECT_EQ(PrinterDword(u"PrinterDriverData\\UpgradeInfo", u"SaveState"), c.saveState)
        << static_cast<char>(c.oldVersion[2]);
    EXPECT_EQ(PrinterDword(kDriverData, kUpgradeComplete), 0x00010022u);
  }
}

// UpgradeOEMDevModeComplete is reset to 5 before each case: converting a current record writes
// 0x00010022, validating leaves 5, and converting with no input or validating an unknown older
// version (0x00010013) deletes the value.
TEST_F(DevModeLibraryTest, UpgradeCompleteSetAndDeleted) {
  const Bytes current = Input([](Record) {});
  const Bytes unknownOld = Input([](Record r) { r.Set<"dwVersion">(0x00010013); });
  const struct {
    const char* what;
    DWORD mode;
    const Bytes* in;
    std::optional<DWORD> expected;
  } cases[] = {
      {"convert of a current record", OEMDM_CONVERT, &current, 0x00010022},
      {"validate of a current record leaves it", OEMDM_VALIDATE, &current, 5},
      {"convert without input deletes", OEMDM_CONVERT, nullptr, std::nullopt},
      {"an unknown older version deletes", OEMDM_VALIDATE, &unknownOld, std::nullopt},
  };
  for (const auto& c : cases) {
    SetPrinterDword(kUpgradeComplete, 5);
    ASSERT_FALSE(Run(c.mode, c.in ? *c.in : Bytes()).empty()) << c.what;
    EXPECT_EQ(PrinterDword(kDriverData, kUpgradeComplete), c.expected) << c.what;
  }
  // RunAs makes the process an application rather than the spooler; its convert must leave the
  // value at 5.
  RunAs(u"C:\\Apps\\WINWORD.EXE");
  SetPrinterDword(kUpgradeComplete, 5);
  ASSERT_FALSE(Run(OEMDM_CONVERT, current).empty());
  EXPECT_EQ(PrinterDword(kDriverData, kUpgradeComplete), 5u) << "only the spooler marks it";
}

// As an application with a restricted user GUID set, the first validation creates the per-user key
// with iJobCount "1" as REG_SZ, records "1" for the user's SID in UserSid.ini under the common
// documents directory, and sets the record's job number to 1; the second finds the key and keeps
// the record's 9.
TEST_F(DevModeLibraryTest, JobCounterCreatedOnceWithTheRestrictedUser) {
  RunAs(u"C:\\Apps\\WINWORD.EXE");
  SetPrinterText(u"VXPresetRoot", u"VXRestrictedUserGuid", kGuid);
  const Bytes first = Run(OEMDM_VALIDATE, Input([](Record r) { r.Set<"jobNumber">(9); }));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(ConstRecord(first.data()).Get<"jobNumber">(), 1u);

  const std::u16string key = std::u16string(u"Software\\Corvantis\\") + kGuid;
  HKEY hkey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hkey), ERROR_SUCCESS);
  // Eight WCHARs, so the size passed in is 16 bytes, which is enough for a short count and its
  // terminator.
  WCHAR count[8] = {};
  DWORD size = sizeof count, type = 0;
  EXPECT_EQ(
      RegQueryValueExW(hkey, u"iJobCount", nullptr, &type, reinterpret_cast<BYTE*>(count), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(count), u"1");
  RegCloseKey(hkey);

  const std::u16string ini =
      sim::machine().CommonDocumentsDirectory() + u"\\Corvantis\\UserSid.ini";
  WCHAR entry[8] = {};
  GetPrivateProfileStringW(kGuid, u"S-1-5-21-7-7-7-1002", u"", entry, 8, ini.c_str());
  EXPECT_EQ(std::u16string(entry), u"1");

  const Bytes second = Run(OEMDM_VALIDATE, Input([](Record r) { r.Set<"jobNumber">(9); }));
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(ConstRecord(second.data()).Get<"jobNumber">(), 9u) << "the key existed";
}

// As an application, each validation refreshes the exe name from the running path (replacing
// "OLD.EXE"), the app name without its extension, appFlags and the accounting domain; the job user
// name is replaced by the fixture's user only when jobUserNameIsCustom is 0.
TEST_F(DevModeLibraryTest, ApplicationRefreshesNamesAndFacts) {
  RunAs(u"C:\\Program Files\\Office\\WINWORD.EXE");
  const struct {
    DWORD custom;
    const char16_t* jobUserName;
  } cases[] = {{0, u"AMY"}, {1, u"bob"}};
  for (const auto& c : cases) {
    const Bytes w = Run(OEMDM_VALIDATE, Input([&](Record r) {
                          r.Set<"jobUserNameIsCustom">(c.custom);
                          r.SetText<"jobUserName">(u"bob");
                          r.SetText<"appExeName">("OLD.EXE");
                        }));
    ASSERT_FALSE(w.empty());
    const ConstRecord r(w.data());
    EXPECT_EQ(r.Text<"jobUserName">(), c.jobUserName);
    EXPECT_EQ(r.Text<"appExeName">(), "WINWORD.EXE");
    EXPECT_EQ(r.Text<"appName">(), u"WINWORD");
    EXPECT_EQ(r.Get<"appFlags">(), 0x9C000200u);
    EXPECT_EQ(r.Text<"accountingDomainName">(), u"OFFICE");
  }
}

// With IsMulcopInstalled 0, trueTypeMode 2 with pdlType 1 turns the public answer's DMTT_BITMAP
// into DMTT_DOWNLOAD, and two collated copies leave rawSpoolingAllowed at 0.
TEST_F(DevModeLibraryTest, PublicDevModeCorrections) {
  SetPrinterDword(u"IsMulcopInstalled", 0);
  const Bytes in = Input([](Record r) {
    r.Set<"trueTypeMode">(2);
    r.Set<"pdlType">(1);
  });
  pubIn_.dmCopies = 2;
  pubIn_.dmCollate = 1;
  pubIn_.dmFields |= DM_COLLATE;
  pubOut_.dmTTOption = DMTT_BITMAP;
  const Bytes w = Run(OEMDM_VALIDATE, in);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(pubOut_.dmTTOption, DMTT_DOWNLOAD);
  EXPECT_EQ(ConstRecord(w.data()).Get<"rawSpoolingAllowed">(), 0u) << "no multiple originals";

  SetPrinterDword(u"IsMulcopInstalled", 1);
  // The same input run again with IsMulcopInstalled 1 allows raw spooling.
  EXPECT_EQ(ConstRecord(Run(OEMDM_VALIDATE, in).data()).Get<"rawSpoolingAllowed">(), 1u);

  // With CombinedMediaStatus 1 and the record's paper selection set, public source 1003 is
  // replaced by source 4 in the answer, and media type 3 is written into both public DEVMODEs.
  SetPrinterDword(u"CombinedMediaStatus", 1);
  pubIn_.dmDefaultSource = 1003;
  pubOut_.dmDefaultSource = 1003;
  const Bytes media =
      Run(OEMDM_VALIDATE, Input([](Record r) { r.Set<"paperSelection.source">(4, 3); }));
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(pubIn_.dmMediaType, 3u);
  EXPECT_EQ(pubOut_.dmMediaType, 3u);
  EXPECT_EQ(pubOut_.dmDefaultSource, 4);
}

// Converting in processingMode 1 rewrites the public duplex: for portrait, booklet or two pages
// per sheet turn vertical into horizontal, while landscape and simplex keep what came in.
TEST_F(DevModeLibraryTest, DuplexCorrectionOnConvert) {
  const struct {
    DWORD booklet, pagesPerSheetIndex;
    SHORT orientation, duplexIn, expected;
  } cases[] = {
      {0, 1, DMORIENT_PORTRAIT, DMDUP_VERTICAL, DMDUP_VERTICAL},
      {0, 1, DMORIENT_PORTRAIT, DMDUP_HORIZONTAL, DMDUP_HORIZONTAL},  // flipPagesUp 1, portrait
      {1, 1, DMORIENT_PORTRAIT, DMDUP_VERTICAL, DMDUP_HORIZONTAL},
      {0, 2, DMORIENT_PORTRAIT, DMDUP_VERTICAL, DMDUP_HORIZONTAL},
      {0, 1, DMORIENT_LANDSCAPE, DMDUP_VERTICAL, DMDUP_VERTICAL},  // flipPagesUp 1, landscape
      {0, 1, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, DMDUP_SIMPLEX},
  };
  for (const auto& c : cases) {
    const Bytes in = Input([&](Record r) {
      r.Set<"processingMode">(1);
      r.Set<"booklet">(c.booklet);
      r.Set<"pagesPerSheetIndex">(c.pagesPerSheetIndex);
      r.Set<"orientation">(c.orientation);
    });
    pubIn_.dmOrientation = c.orientation;
    pubIn_.dmDuplex = c.duplexIn;
    // Clearing pubOut_.dmDuplex first means every case must write the duplex itself to pass.
    pubOut_.dmDuplex = 0;
    ASSERT_FALSE(Run(OEMDM_CONVERT, in).empty());
    EXPECT_EQ(pubOut_.dmDuplex, c.expected)
        << c.booklet << c.pagesPerSheetIndex << c.orientation << c.duplexIn;
  }
}

// With no public DEVMODE, validation still answers S_OK from the private input alone and keeps
// watermark 879, yet leaves ERROR_INVALID_DATA as the last error.
TEST_F(DevModeLibraryTest, NoPublicDevModeStillAnswers) {
  const Bytes in = Input([](Record r) { r.Set<"watermarkId">(879); });
  Bytes out(5096, 0);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = printer_;
  p.hModule = reinterpret_cast<HANDLE>(0x10000);
  p.pOEMDMIn = const_cast<BYTE*>(in.data());
  p.pOEMDMOut = out.data();
  p.cbBufSize = 5096;
  SetLastError(kSentinel);
  EXPECT_EQ(Call(OEMDM_VALIDATE, &p), S_OK);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(ConstRecord(Working(out).data()).Get<"watermarkId">(), 879u);
}

// zlib streams that a stored form can carry but the holder refuses, and random sections.
TEST_F(DevModeLibraryTest, HostileSectionsGetTheDefaults) {
  std::vector<Bytes> sections;
  // Zeros deflate well, so 30000 of them fit the 5084-byte area as a small stream.
  Bytes big(30000, 0);  // inflates past 20480 bytes
  Bytes stored(5096, 0);
  // size is the data area's capacity going in and the stream's length coming out, so it is reset
  // before each compress2.
  uLongf size = 5084;
  ASSERT_EQ(compress2(stored.data() + 12, &size, big.data(), big.size(), Z_DEFAULT_COMPRESSION),
            Z_OK);
  kv::devmode::Store<DWORD>(stored.data(), 5096);
  kv::devmode::Store<DWORD>(stored.data() + 4, kv::devmode::kStoredSignature);
  kv::devmode::Store<DWORD>(stored.data() + 8, kv::devmode::kCurrentVersion);
  sections.push_back(stored);
  Bytes shortStream = stored;  // a valid stream of 100 bytes: not a whole record
  size = 5084;
  ASSERT_EQ(compress2(shortStream.data() + 12, &size, big.data(), 100, Z_DEFAULT_COMPRESSION),
            Z_OK);
  sections.push_back(shortStream);
  // A fixed seed makes the 200 random sections the same on every run.
  std::mt19937 random(20240611);
  for (int i = 0; i < 200; ++i) {
    Bytes s(5096);
    for (BYTE& b : s) b = static_cast<BYTE>(random());
    // Odd indices get the stored signature, and i % 4 == 1 overwrites it with the working
    // signature, so a quarter look like working forms, a quarter look like stored forms and half
    // carry no known signature.
    if (i % 2) kv::devmode::Store<DWORD>(s.data() + 4, kv::devmode::kStoredSignature);
    if (i % 4 == 1) kv::devmode::Store<DWORD>(s.data() + 4, kv::devmode::kWorkingSignature);
    sections.push_back(s);
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    // Both requests must answer every section with a defaulted record, shown by watermark 874.
    for (DWORD mode : {OEMDM_VALIDATE, OEMDM_CONVERT}) {
      const Bytes w = Run(mode, sections[i]);
      ASSERT_FALSE(w.empty()) << i;
      EXPECT_EQ(ConstRecord(w.data()).Get<"watermarkId">(), 874u) << i;
    }
  }
}

}  // namespace
