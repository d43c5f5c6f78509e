/*
 * Tests the enable step that builds the per-job record, and the reset step that carries a running
 * job's state from an old record into a new one. Enable draws on the stored settings section, the
 * core's feature answers and the engine's GDI and device-info blocks. Feature answers become
 * record flags, port and product kinds and custom-range numbers, and some also rewrite the
 * engine's blocks: the JPEG capability bit, margins, colour count and journaling bit. A missing
 * devmode or device object, an unreadable section, or an allocation failure at any feature lookup
 * gives null with a last error, no attached record and no leaked blocks. Loops disable each record
 * before enabling the next.
 */
#include "frame/per_job_enable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "diagnostics/allocator.h"
#include "frame/per_job_steps.h"
#include "support/job_fixture.h"

namespace {

class EnableTest : public JobTest {};

struct FlagCase {
  const char* feature;  // null: the feature is missing
  const char* option;
  uint32_t expected;
};

TEST_F(EnableTest, PassthroughAllowed) {
  // A missing feature counts as allowed, and the option text is compared without regard to case.
  const FlagCase cases[] = {
      {nullptr, nullptr, 1}, {"VXPassthrough", "FALSE", 0}, {"VXPassthrough", "true", 1}};
  for (const auto& c : cases) {
    services_.features().clear();
    if (c.feature) Feature(c.feature, c.option);
    kv::PerJobRecord* r = Enable();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->passthroughAllowed, c.expected) << (c.option ? c.option : "missing");
    kv::DisablePerJobRecord(&devobj_);
  }
}

TEST_F(EnableTest, ManualDuplexEvenFirst) {
  // Missing means even pages first; "OddPagesFirst" in any case turns it off.
  const FlagCase cases[] = {{nullptr, nullptr, 1},
                            {"VXManualDuplexPageOrder", "OddPagesFirst", 0},
                            {"VXManualDuplexPageOrder", "oddpagesfirst", 0},
                            {"VXManualDuplexPageOrder", "EvenPagesFirst", 1}};
  for (const auto& c : cases) {
    services_.features().clear();
    if (c.feature) Feature(c.feature, c.option);
    kv::PerJobRecord* r = Enable();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->manualDuplexEvenFirst, c.expected) << (c.option ? c.option : "missing");
    kv::DisablePerJobRecord(&devobj_);
  }
}

TEST_F(EnableTest, JpegPassthroughByOptionAndPort) {
  const struct {
    const char16_t* port;
    const char* option;
    bool expected;
  } cases[] = {{u"IP_10.0.0.5", "enable", true},
               {u"IP_10.0.0.5", "Sometimes", false},
               {u"USB001", "Sometimes", true},
               {u"USB001", "DISABLE", false}};
  for (const auto& c : cases) {
    sim::machine().FindPrinter(u"Office")->config.portName = c.port;
    Feature("VXJPEGPassthrough", c.option);
    // The bit is preset to the opposite of the expected result, so each case proves enable set or
    // cleared it. "Sometimes" allows JPEG on the USB port but not on the IP port.
    devinfo_.flGraphicsCaps2 = c.expected ? 0 : GCAPS2_JPEGSRC;
    ASSERT_NE(Enable(), nullptr);
    EXPECT_EQ((devinfo_.flGraphicsCaps2 & GCAPS2_JPEGSRC) != 0, c.expected) << c.option;
    kv::DisablePerJobRecord(&devobj_);
  }
}

TEST_F(EnableTest, PortKindAndProductClassAreKeptForTheJob) {
  const struct {
    const char16_t* port;
    const char* productClass;  // null: the feature is missing
    kv::PortKind kind;
    kv::ProductClass expected;
  } cases[] = {{u"LPT1:", nullptr, kv::kLpt1, kv::ProductClass::Plain},
               {u"FILE:", "vxmfd", kv::kFilePort, kv::ProductClass::VxMfd},
               {u"IP_10.0.0.5", "CanonMFD", kv::kOtherPort, kv::ProductClass::CnMfd}};
  for (const auto& c : cases) {
    sim::machine().FindPrinter(u"Office")->config.portName = c.port;
    services_.features().clear();
    if (c.productClass) Feature("ProductClass", c.productClass);
    kv::PerJobRecord* r = Enable();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->jobFactsKnown, 1u);
    EXPECT_EQ(r->portKind, c.kind);
    EXPECT_EQ(r->productClass, c.expected);
    kv::DisablePerJobRecord(&devobj_);
  }
}

TEST_F(EnableTest, TableMatchesCompareCase) {
  const struct {
    const char* option;
    uint32_t expected;
  } cases[] = {{"VXJOBACCT_JOBACNT_COLORAUTH", 4}, {"vxjobacct_jobacnt_colorauth", 0}};
  for (const auto& c : cases) {
    Feature("VXJobAccounting", c.option);
    kv::PerJobRecord* r = Enable();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->jobAccountingMode, c.expected) << c.option;
    kv::DisablePerJobRecord(&devobj_);
  }
}

TEST(CustomRange, Parse) {
  const struct {
    std::u16string_view option;
    int32_t first, second;
  } cases[] = {
      {u"2159_3556", 2159, 3556}, {u"2159", 2159, 0}, {u"", 0, 0}, {u"99999999999_12", 0, 12}};
  for (const auto& c : cases) {
    const auto got = kv::ParseCustomRange(c.option);
    EXPECT_EQ(got[0], c.first);
    EXPECT_EQ(got[1], c.second);
  }
}

TEST_F(EnableTest, ActualCustomRangeReachesTheRecord) {
  Feature("ActualCustomRange", "2159_3556");
  kv::PerJobRecord* r = Enable();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->customRangeFirst, 2159);
  EXPECT_EQ(r->customRangeSecond, 3556);
}

TEST_F(EnableTest, SymmetricMargins) {
  Feature("VXSymmetricMargins", "TRUE");
  kv::PerJobRecord* r = Enable();
  ASSERT_NE(r, nullptr);
  // The engine's left offset moves from 50 to 150 and its width loses the same 100, 4900 to 4800,
  // while the record keeps the 50 and 4900.
  EXPECT_EQ(gdi_.ptlPhysOffset.x, 150);
  EXPECT_EQ(gdi_.ptlPhysOffset.y, 140);
  EXPECT_EQ(gdi_.ulHorzRes, 4800u);
  EXPECT_EQ(gdi_.ulVertRes, 6320u);
  EXPECT_EQ(r->symmetricMargins, 1u);
  EXPECT_EQ(r->physOffsetX, 50);
  EXPECT_EQ(r->printableWidth, 4900);
}

TEST_F(EnableTest, AutoDuplexScalingOnDuplexJob) {
  pub_.dmDuplex = 2;
  Feature("VXAutoDuplexScaling", "TRUE");
  kv::PerJobRecord* r = Enable();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->autoDuplexScaling, 1u);
  // Margins 150 and 140 (the larger sides); the printable area shrinks on both sides.
  EXPECT_EQ(r->marginX, 150);
  EXPECT_EQ(r->marginY, 140);
  EXPECT_EQ(r->printableWidth, 4800);
  EXPECT_EQ(r->printableHeight, 6320);
  EXPECT_EQ(gdi_.ptlPhysOffset.x, 50);  // the engine's offset is left alone
}

TEST_F(EnableTest, ColourCountWithApplicationFlag) {
  // With the application flag, 65536 becomes 65535 and 16 becomes 256, while 1000 is left alone;
  // without the flag, 16 stays 16.
  const struct { ULONG colours, expected; } cases[] = {{65536, 65535}, {16, 256}, {1000, 1000}};
  for (const auto& c : cases) {
    Working().Set<"appFlags">(0x1000);
    gdi_.ulNumColors = c.colours;
    ASSERT_NE(Enable(), nullptr);
    EXPECT_EQ(gdi_.ulNumColors, c.expected) << c.colours;
    kv::DisablePerJobRecord(&devobj_);
  }
  Working().Set<"appFlags">(0);
  gdi_.ulNumColors = 16;
  ASSERT_NE(Enable(), nullptr);
  EXPECT_EQ(gdi_.ulNumColors, 16u);
}

TEST_F(EnableTest, PrintProofIsNeverJournaled) {
  Feature("VXEnableRAWSpooling", "TRUE");
  Working().Set<"rawSpoolingAllowed">(0);  // would clear the bit
  // Preview on the printer keeps the no-journal bit set even when the settings would clear it.
  PrinterDword(u"VXPrintProof", 1);
  kv::PerJobRecord* r = Enable();
  ASSERT_NE(r, nullptr);
  EXPECT_NE(devinfo_.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
  EXPECT_EQ(r->printPreview, 1u);
}

TEST_F(EnableTest, RawSpoolingCustomRangeBelowPaperIsJournaled) {
  Feature("VXEnableRAWSpooling", "TRUE");
  Feature("ActualCustomRange", "215900_279400");
  // The larger custom range keeps the no-journal bit set; the smaller one below clears it.
  ASSERT_NE(Enable(), nullptr);
  EXPECT_NE(devinfo_.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
  kv::DisablePerJobRecord(&devobj_);
  Feature("ActualCustomRange", "2159_3556");  // 21 < 2159: the RAW test fails
  ASSERT_NE(Enable(), nullptr);
  EXPECT_EQ(devinfo_.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
}

TEST_F(EnableTest, CompletedSettingsAreWrittenBack) {
  Feature("VXPDLType", "PDL_PS");
  Feature("JobRetention", "installed");
  kv::PerJobRecord* r = Enable();
  ASSERT_NE(r, nullptr);
  // privateDM points at the record's own copy of the settings, and that copy is what is stored
  // back byte for byte.
  EXPECT_EQ(r->privateDM, r->dmCopy);
  const auto back = SectionSettings();
  ASSERT_FALSE(back.empty());
  const kv::devmode::ConstRecord stored(back.data());
  // "PDL_PS" is stored as 3 and "installed" as 1.
  EXPECT_EQ(stored.Get<"pdlType">(), 3u);
  EXPECT_EQ(stored.Get<"jobStorageEnabled">(), 1u);
  EXPECT_EQ(std::memcmp(back.data(), r->dmCopy, back.size()), 0);
  EXPECT_EQ(devobj_.pdevOEM, r);
}

TEST_F(EnableTest, FailuresReleaseTheRecord) {
  devobj_.pPublicDM = nullptr;
  SetLastError(kSentinel);
  EXPECT_EQ(Enable(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(devobj_.pdevOEM, nullptr);

  devobj_.pPublicDM = &pub_;
  section_.assign(section_.size(), 0x5A);  // not a stored form
  SetLastError(kSentinel);
  EXPECT_EQ(kv::EnablePerJobRecord(
                {&devobj_, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr}),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(devobj_.pdevOEM, nullptr);
  // A failed enable leaves the section exactly as it was, so nothing is written back on failure.
  EXPECT_EQ(section_, std::vector<BYTE>(section_.size(), 0x5A));

  SetLastError(kSentinel);
  EXPECT_EQ(kv::EnablePerJobRecord(
                {nullptr, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr}),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// The core's service interface whose Nth feature answer fails to allocate.
class FailingServices final : public IPrintOemDriverPS {
 public:
  // With failAt −1 no call matches, so the object only counts the feature lookups it passes on.
  FailingServices(IPrintOemDriverPS* inner, int failAt) : inner_(inner), failAt_(failAt) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return inner_->QueryInterface(riid, ppv);
  }
  // Fixed counts because the object lives on the test's stack and is never freed through Release.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT DrvGetDriverSetting(PVOID obj, PCSTR feature, PVOID output, DWORD size, PDWORD needed,
                              PDWORD returned) override {
    // The exception must not leave enable: the test expects null and ERROR_OUTOFMEMORY instead.
    if (++calls_ == failAt_) throw std::bad_alloc();
    return inner_->DrvGetDriverSetting(obj, feature, output, size, needed, returned);
  }
  HRESULT DrvWriteSPBuf(PDEVOBJ dev, PVOID buffer, DWORD size, DWORD* written) override {
    return inner_->DrvWriteSPBuf(dev, buffer, size, written);
  }
  int calls() const { return calls_; }

 private:
  IPrintOemDriverPS* inner_;
  int failAt_;
  int calls_ = 0;
};

TEST_F(EnableTest, AllocationFailingMidStepReleasesTheRecord) {
  Feature("ActualCustomRange", "100_200");
  // How many feature answers a whole enable asks for.
  FailingServices counting(&services_, -1);
  StoreSettings();
  ASSERT_NE(kv::EnablePerJobRecord(
                {&devobj_, &counting, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr}),
            nullptr);
  kv::DisablePerJobRecord(&devobj_);
  ASSERT_GT(counting.calls(), 2);

  // Failing at the first, middle and last lookup covers a failure before, during and after the
  // other steps. Each must leave the live object and record block counts where they were.
  for (int failAt : {1, counting.calls() / 2, counting.calls()}) {
    StoreSettings();
    const long objects = kv::LiveBlocks(kv::AllocKind::Object);
    const long records = kv::LiveBlocks(kv::AllocKind::Record);
    FailingServices failing(&services_, failAt);
    SetLastError(kSentinel);
    kv::PerJobRecord* r = nullptr;
    EXPECT_NO_THROW(r = kv::EnablePerJobRecord({&devobj_, &failing, &gdi_, sizeof gdi_, &devinfo_,
                                                sizeof devinfo_, nullptr}))
        << failAt;
    EXPECT_EQ(r, nullptr) << failAt;
    EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY) << failAt;
    EXPECT_EQ(devobj_.pdevOEM, nullptr) << failAt;
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Object), objects) << failAt;
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), records) << failAt;
  }
}

TEST_F(EnableTest, CoreHooksAreKeptByIndex) {
  static BOOL (*startPage)(SURFOBJ*) = [](SURFOBJ*) -> BOOL { return TRUE; };
  // Entry 33 carries the fake StartPage and lands in the StartPage slot; 99 matches no hook, and
  // slots with no entry, such as TextOut, stay null.
  DRVFN entries[] = {{33, reinterpret_cast<void (*)()>(startPage)}, {99, nullptr}};
  DRVENABLEDATA table{0x10000, 2, entries};
  StoreSettings();
  kv::PerJobRecord* r = kv::EnablePerJobRecord(
      {&devobj_, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, &table});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->coreHooks[kv::kHookStartPage], reinterpret_cast<kv::CoreFunction>(startPage));
  EXPECT_EQ(r->coreHooks[kv::kHookTextOut], nullptr);
}

TEST_F(EnableTest, ResetCarriesRunningStateAndKeepsOwnGeometry) {
  Feature("ActualCustomRange", "100_200");
  kv::PerJobRecord* old = Enable();
  ASSERT_NE(old, nullptr);
  old->pageCount = 7;
  old->jobId = 42;
  old->pageWatermark.pageNumber = 3;
  old->pageWatermark.cellFlags = 9;
  old->securePrintAvailable = 1;
  // 14 bytes are the six char16_t of "Report" plus the terminator.
  std::memcpy(old->documentName, u"Report", 14);

  DEVOBJ newDev = devobj_;
  newDev.pdevOEM = nullptr;
  // A separate copy so the new device object has its own settings storage.
  std::vector<BYTE> newSection = section_;
  newDev.pOEMDM = newSection.data();
  Feature("ActualCustomRange", "300_400");
  Working().Set<"booklet">(0);
  kv::PerJobRecord* fresh = kv::EnablePerJobRecord(
      {&newDev, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr});
  ASSERT_NE(fresh, nullptr);
  kv::ResetPerJobRecord(&devobj_, &newDev);
  EXPECT_EQ(fresh->pageCount, 7u);
  EXPECT_EQ(fresh->jobId, 42u);
  EXPECT_EQ(fresh->pageWatermark.pageNumber, 3u);
  // Page number, job id, page count, secure-print availability and document name carry over, but
  // the watermark cell flags start again from 0. The custom range, 300, comes from the new
  // record's own features.
  EXPECT_EQ(fresh->pageWatermark.cellFlags, 0u);
  EXPECT_EQ(fresh->securePrintAvailable, 1u);
  EXPECT_EQ(std::u16string(fresh->documentName), u"Report");
  EXPECT_EQ(fresh->customRangeFirst, 300);
  EXPECT_EQ(fresh->privateDM, fresh->dmCopy);
  kv::DisablePerJobRecord(&newDev);
}

TEST_F(EnableTest, ResetTakesTheSettingsOfTheOldSection) {
  Working().Set<"watermarkAngle">(30);
  ASSERT_NE(Enable(), nullptr);

  Working().Set<"watermarkAngle">(45);
  std::vector<BYTE> newSection(kv::kStoredSectionSize, 0);
  ASSERT_TRUE(kv::devmode::StoreWorkingForm(working_.data(), working_.size(), newSection.data(),
                                            newSection.size()));
  DEVOBJ newDev = devobj_;
  newDev.pdevOEM = nullptr;
  newDev.pOEMDM = newSection.data();
  kv::PerJobRecord* fresh = kv::EnablePerJobRecord(
      {&newDev, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(kv::SettingsOf(fresh).Get<"watermarkAngle">(), 45);
  // The reset copies the old record's settings over the new ones, so 45 from the new section gives
  // way to the old 30, and privateDM is again pointed at the new record's own copy.
  kv::ResetPerJobRecord(&devobj_, &newDev);
  EXPECT_EQ(kv::SettingsOf(fresh).Get<"watermarkAngle">(), 30);
  EXPECT_EQ(fresh->privateDM, fresh->dmCopy);
  kv::DisablePerJobRecord(&newDev);
}

}  // namespace
