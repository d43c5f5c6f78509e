// The document hooks: capture and its replays, secure printing, the usage record, and what a
// document leaves behind.
#include "frame/document_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "frame/capture_file.h"
#include "frame/hooks.h"
#include "frame/job_output.h"
#include "frame/secure_print_job.h"
#include "frame/usage_report.h"
#include "platform/files.h"
#include "platform/sim/machine.h"
#include "platform/sim/outside_components.h"
#include "platform/text_codec.h"
#include "support/job_fixture.h"

namespace {

// The job id every StartDoc passes and SpoolJob registers on the "Office" queue.
constexpr DWORD kJobId = 12;
// Returned by the fake core StartDoc and EndDoc; SetUp resets it to TRUE so a test that sets FALSE
// cannot affect the next one.
BOOL g_coreResult = TRUE;

// Fakes installed as the core's own functions in the record's hook slots, so each hook under test
// has something to forward to.
BOOL CoreStartDoc(SURFOBJ*, LPWSTR, DWORD) {
  return g_coreResult;
}
BOOL CoreEndDoc(SURFOBJ*, FLONG) {
  return g_coreResult;
}
BOOL CoreStartPage(SURFOBJ*) {
  return TRUE;
}

class DocumentHooksTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    g_coreResult = TRUE;
    SpoolJob(u"RAW", u"");
  }
  // Replaces the whole job entry, so any field not set here goes back to its default.
  static void SpoolJob(std::u16string datatype, std::u16string parameters) {
    sim::JobConfig job;
    job.datatype = std::move(datatype);
    job.parameters = std::move(parameters);
    job.document = u"Report";
    sim::machine().Spooler().jobs[u"Office"][kJobId] = job;
  }
  // Setting dhpdev lets the hooks find the device object, and through its pdevOEM the record
  // Enable attached.
  kv::PerJobRecord* Start() {
    kv::PerJobRecord* r = Enable();
    if (!r) return nullptr;
    r->coreHooks[kv::kHookStartDoc] = reinterpret_cast<kv::CoreFunction>(&CoreStartDoc);
    r->coreHooks[kv::kHookEndDoc] = reinterpret_cast<kv::CoreFunction>(&CoreEndDoc);
    r->coreHooks[kv::kHookStartPage] = reinterpret_cast<kv::CoreFunction>(&CoreStartPage);
    surface_.dhpdev = &devobj_;
    return r;
  }
  BOOL StartDoc() { return kv::HookStartDoc(&surface_, const_cast<LPWSTR>(u"Report"), kJobId); }
  void Write(const std::string& bytes) {
    DWORD written = 0;
    ASSERT_EQ(kv::WriteJobBytes(&devobj_, const_cast<char*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()), &written),
              S_OK);
  }
  // Holds everything the simulated spooler has received for the printer, across every document in
  // the test.
  std::string Spooled() {
    const auto out = sim::machine().PrinterOutput(u"Office");
    return std::string(out.begin(), out.end());
  }
  // Files in the machine's temporary folder.
  static size_t TempFiles() {
    const std::string dir = platform::HostPath(sim::machine().TempDirectory());
    size_t n = 0;
    // Counts only regular files, so capture files are seen but subfolders are not.
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
  }
  // Sets up a key-provider value for the printer, secureJobMode 1 in the settings, and the
  // encryption module in the driver folder, after which the record reports secure printing
  // available.
  void MakeSecure() {
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\JCTData",
                                   u"SecurePrintKeyProviders", REG_SZ, sim::SzBytes(u"x"));
    Working().Set<"secureJobMode">(1);
    sim::InstallEncryptionModule(sim::machine().DriverDirectory() + u"\\" + kv::kSecurePrintModule);
  }
  SURFOBJ surface_{};
};

TEST_F(DocumentHooksTest, CollatedCopiesOfARawJobAreSentAgainFromTheCapture) {
  pub_.dmCopies = 3;
  pub_.dmCollate = 1;
  kv::PerJobRecord* r = Start();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(StartDoc(), TRUE);
  EXPECT_EQ(r->captureActive, 1u);
  EXPECT_EQ(r->spoolDatatype, 2u);
  EXPECT_EQ(std::string(r->captureFilePath).rfind("C:\\Windows\\Temp\\VX_", 0), 0u);
  Write("%!PS job\n");
  EXPECT_EQ(TempFiles(), 1u);
  // Three collated copies: EndDoc sends the nine captured bytes three times, 27 in all, then
  // clears the capture path and deletes the file.
  ASSERT_EQ(kv::HookEndDoc(&surface_, 0), TRUE);
  EXPECT_EQ(Spooled(), "%!PS job\n%!PS job\n%!PS job\n");
  EXPECT_EQ(r->captureActive, 0u);
  EXPECT_EQ(r->captureFilePath[0], 0);
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(DocumentHooksTest, NoCaptureWhenTheDeviceCopiesOrPreviewIsOnOrTheJobIsEmf) {
  pub_.dmCopies = 3;
  pub_.dmCollate = 1;
  struct Case {
    const char* why;
    std::function<void()> set;
  } const cases[] = {
      {"device copies", [this] { Feature("DeviceIsMulcop", "TRUE"); }},
      {"feature", [this] { Feature("EMFSpoolingforPLSwoMulcop", "X"); }},
      {"preview", [this] { PrinterDword(u"VXPrintProof", 1); }},
      {"EMF", [] { SpoolJob(u"NT EMF 1.008", u""); }},
  };
  // Each case turns capture off in a different way, after the features are cleared, the job is
  // respooled as RAW and preview is set to 0, so only the case's own change differs from a
  // capturing setup.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    services_.features().clear();
    SpoolJob(u"RAW", u"");
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"VXPrintProof", REG_DWORD,
                                   sim::DwordBytes(0));
    c.set();
    kv::PerJobRecord* r = Start();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(StartDoc(), TRUE);
    EXPECT_EQ(r->captureActive, 0u);
    Write("x");
    ASSERT_EQ(kv::HookEndDoc(&surface_, 0), TRUE);
    // Disabled so the next case's Start builds a new record.
    kv::DisablePerJobRecord(&devobj_);
  }
  // Each of the four documents wrote "x" once, so four bytes show each went straight through once
  // instead of as three copies.
  EXPECT_EQ(Spooled(), "xxxx");
}

TEST_F(DocumentHooksTest, ASecureJobGoesEncryptedWithItsKeyAndNothingInClear) {
  MakeSecure();
  SpoolJob(u"RAW", u"/j=S3cret key");
  kv::PerJobRecord* r = Start();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->securePrintAvailable, 1u);
  ASSERT_EQ(StartDoc(), TRUE);
  ASSERT_NE(r->securePrintJob, nullptr);
  ASSERT_EQ(kv::HookStartPage(&surface_), TRUE);
  // Once the page starts, the job's parameters are cleared, so the key no longer sits in the
  // spooler.
  EXPECT_EQ(sim::machine().Spooler().jobs[u"Office"][kJobId].parameters, u"");
  Write("%!PS secret");
  // Copied now because EndDoc clears the record's capture path.
  const std::string path = r->captureFilePath;
  ASSERT_EQ(kv::HookEndDoc(&surface_, 0), TRUE);
  // Nothing reaches the spooler; the whole capture goes to the encryption module in one call, with
  // the key taken from after the marker.
  EXPECT_EQ(Spooled(), "");
  const auto& calls = sim::machine().Outside().encryption;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].key, u"S3cret key");
  EXPECT_EQ(calls[0].fileBytes, "%!PS secret");
  EXPECT_EQ(calls[0].printer, printer_);
  EXPECT_EQ(platform::Utf8(calls[0].path), path);
  EXPECT_EQ(r->securePrintJob, nullptr);
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(DocumentHooksTest, ASecureJobWithoutKeyOrWhoseCoreFailedIsNotSent) {
  MakeSecure();
  kv::PerJobRecord* r = Start();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(StartDoc(), TRUE);
  ASSERT_EQ(kv::HookStartPage(&surface_), TRUE);
  Write("%!PS secret");
  // The sentinel shows EndDoc sets its own last error instead of leaving an older one.
  SetLastError(kSentinel);
  EXPECT_EQ(kv::HookEndDoc(&surface_, 0), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Spooled(), "");
  EXPECT_TRUE(sim::machine().Outside().encryption.empty());
  EXPECT_EQ(TempFiles(), 0u);

  // The same record again, now with a key: this time the core EndDoc fails, and still nothing is
  // encrypted and the capture is removed.
  SpoolJob(u"RAW", u"/j=k");
  ASSERT_EQ(StartDoc(), TRUE);
  ASSERT_EQ(kv::HookStartPage(&surface_), TRUE);
  g_coreResult = FALSE;
  EXPECT_EQ(kv::HookEndDoc(&surface_, 0), FALSE);
  EXPECT_TRUE(sim::machine().Outside().encryption.empty());
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(DocumentHooksTest, StartOfDocumentReplayBeginsAtTheLanguageSwitch) {
  struct Case {
    std::string captured;
    std::string sent;
  } const cases[] = {
      {"\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS",
       "\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS"},
      // the marker across the first block boundary
      {std::string(4090, 'j') + "@PJL ENTER LANGUAGE=PS\n" + std::string(5000, 'p'),
       "\x1b%-12345X@PJL ENTER LANGUAGE=PS\n" + std::string(5000, 'p')},
      // no marker: sent as it is
      {std::string("%!PS\0bin", 8), std::string("%!PS\0bin", 8)},
  };
  for (const Case& c : cases) {
    Working().Set<"jobFlags">(0x10);
    kv::PerJobRecord* r = Start();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(StartDoc(), TRUE);
    ASSERT_EQ(r->captureActive, 1u);
    Write(c.captured);
    kv::SettingsOf(r).Set<"jobFlags">(0x30);
    ASSERT_EQ(kv::HookEndDoc(&surface_, 0), TRUE);  // output suppressed: the capture stays
    ASSERT_EQ(r->captureActive, 1u);
    const size_t before = Spooled().size();
    ASSERT_EQ(StartDoc(), TRUE);
    EXPECT_EQ(Spooled().substr(before), c.sent);
    EXPECT_EQ(r->captureActive, 0u);
    EXPECT_EQ(TempFiles(), 0u);
    kv::DisablePerJobRecord(&devobj_);
  }
}

TEST_F(DocumentHooksTest, NothingIsLeftBehindByAnAbortedJobOrAResetInMidDocument) {
  pub_.dmCopies = 2;
  pub_.dmCollate = 1;
  kv::PerJobRecord* r = Start();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(StartDoc(), TRUE);
  ASSERT_EQ(TempFiles(), 1u);

  // ResetPDEV: the new record owns the document's capture; disabling the old one keeps it.
  DEVOBJ other = devobj_;
  other.pdevOEM = nullptr;
  ASSERT_NE(kv::EnablePerJobRecord(
                {&other, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr}),
            nullptr);
  // The capture moves to the new record, so disabling the old one leaves the temp file in place.
  kv::ResetPerJobRecord(&devobj_, &other);
  kv::DisablePerJobRecord(&devobj_);
  EXPECT_EQ(TempFiles(), 1u);
  auto* moved = kv::RecordOf(&other);
  EXPECT_EQ(moved->captureActive, 1u);
  DWORD appended = 0;
  EXPECT_TRUE(kv::AppendToCapture(*moved, "abc", 3, &appended));
  // The job is aborted: DisablePDEV without DrvEndDoc.
  kv::DisablePerJobRecord(&other);
  EXPECT_EQ(TempFiles(), 0u);
  // Both records were freed, so disabling the record that owns a capture also frees its record.
  EXPECT_EQ(RecordsLeaked(), 0);

  // A failing core start leaves nothing either.
  ASSERT_NE(Start(), nullptr);
  g_coreResult = FALSE;
  // The core's failure is passed back, and no capture file is left from the attempt.
  EXPECT_EQ(StartDoc(), FALSE);
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(DocumentHooksTest, UsageRecordWithTheSerialNumberModule) {
  sim::InstallUsageDataComponent();
  sim::InstallSerialNumberModule(sim::machine().DriverDirectory() + u"\\VXSN.DLL", "GetSerial");
  Feature("VXPCompositeUSBGetSerialNumber", "VXSN.DLL_GetSerial");
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"Model", REG_SZ,
                                 sim::SzBytes(u"KV 4250"));
  Working().Set<"pagesPerSheetIndex">(3);  // 4 pages a sheet
  Working().Set<"copies">(2);
  Working().SetText<"appName">(u"Writer");
  kv::PerJobRecord* r = Start();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(StartDoc(), TRUE);
  r->pageCount = 9;
  // With 9 pages at 4 pages a sheet and 2 copies, the reported number is 3 sheets × 2 = 6. The
  // item text joins the module's serial and the printer's Model value with '#'.
  ASSERT_EQ(kv::HookEndDoc(&surface_, 0), TRUE);
  EXPECT_EQ(sim::machine().Outside().usage,
            (std::vector<std::string>{"SetItemText 0 SN0123456789#KV 4250", "SetItemName 2 Writer",
                                      "SetItemNumber 1 6", "GetStatus", "Submit", "Release"}));
  ASSERT_EQ(sim::machine().Outside().serialNumber.size(), 1u);
  EXPECT_EQ(sim::machine().Outside().serialNumber[0].port, u"LPT1:");
  EXPECT_EQ(sim::machine().Outside().serialNumber[0].size, 512u);
}

TEST_F(DocumentHooksTest, UsageRecordDefaultsAndAnUnterminatedSerial) {
  sim::InstallUsageDataComponent();
  kv::PerJobRecord* r = Start();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(StartDoc(), TRUE);
  ASSERT_EQ(kv::HookEndDoc(&surface_, 0), TRUE);
  ASSERT_FALSE(sim::machine().Outside().usage.empty());
  // With no serial module and no Model value, fixed placeholders fill both parts of the item text.
  EXPECT_EQ(sim::machine().Outside().usage[0], "SetItemText 0 9999999999#UnknownModel");

  sim::InstallSerialNumberModule(sim::machine().DriverDirectory() + u"\\VXSN.DLL", "Get");
  sim::machine().Outside().serialFillsBuffer = true;
  // A module that fills the whole buffer with no terminator still yields 255 characters rather
  // than reading past the end.
  EXPECT_EQ(kv::SerialNumberFromModule(printer_, u"VXSN.DLL_Get"), std::u16string(255, u'7'));
  // Only a plain name in the driver's folder is loaded.
  EXPECT_EQ(kv::SerialNumberFromModule(printer_, u"..\\VXSN.DLL_Get"), u"");
  EXPECT_EQ(kv::SerialNumberFromModule(printer_, u"C:\\VXSN.DLL_Get"), u"");
}

TEST_F(DocumentHooksTest, HooksRefuseAMissingDeviceOrDevmode) {
  SURFOBJ bare{};
  EXPECT_EQ(kv::HookStartDoc(nullptr, nullptr, 1), FALSE);
  SetLastError(kSentinel);
  EXPECT_EQ(kv::HookStartDoc(&bare, nullptr, 1), FALSE);
  // A surface with no device object fails with ERROR_INVALID_DATA rather than reaching any core
  // function.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  ASSERT_NE(Start(), nullptr);
  devobj_.pPublicDM = nullptr;
  SetLastError(kSentinel);
  EXPECT_EQ(kv::HookEndDoc(&surface_, 0), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // Restored so the fixture's teardown sees the devmode again.
  devobj_.pPublicDM = &pub_;
}

}  // namespace
