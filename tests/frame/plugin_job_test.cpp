// A job driven through the real plug-in library, as the core drives it.
#include <gtest/gtest.h>

#include <string>

#include "frame/capture_file.h"
#include "frame/per_job_record.h"
#include "host/core/reference_core.h"
#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "support/job_fixture.h"
#include "support/plugin_fixture.h"

namespace {

// Core function this file registers in its own core table. Only its address matters: the test
// checks that the plugin stored it among its core hooks after EnablePDEV.
BOOL CoreStartPage(SURFOBJ*) {
  return TRUE;
}

// Before each test the reference core loads the plugin library, so plugin_ is the same interface
// the core drives. Per-job state (devobj_, gdi_, devinfo_) comes from JobTest.
class PluginJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // An ASSERT in SetUp stops the test when the library cannot start, and the core's error text
    // is printed with it.
    ASSERT_TRUE(core_.Start(PluginPath())) << core_.error();
    plugin_ = core_.plugin();
  }
  void TearDown() override {
    // A job still enabled at the end of a test is disabled before the core stops. Tests that call
    // DisablePDEV themselves leave pdevOEM null and skip this.
    if (devobj_.pdevOEM) plugin_->DisablePDEV(&devobj_);
    core_.Stop();
    JobTest::TearDown();
  }
  // Writes the fixture settings into the private section first, then enables a job for printer
  // "Office" with the fixture's GDI and device-info buffers and coreTable_. The returned record
  // must be the one installed in devobj_.pdevOEM.
  HRESULT EnableJob() {
    StoreSettings();
    PDEVOEM out = nullptr;
    const HRESULT hr =
        plugin_->EnablePDEV(&devobj_, const_cast<PWSTR>(u"Office"), 0, nullptr, sizeof gdi_, &gdi_,
                            sizeof devinfo_, &devinfo_, &coreTable_, &out);
    EXPECT_EQ(out, devobj_.pdevOEM);
    return hr;
  }
  // Bytes the core services received on their output stream, copied as text for comparison.
  std::string CoreStream() {
    auto& s = core_.services().stream();
    return std::string(s.begin(), s.end());
  }
  // Valid only between a successful EnableJob and DisablePDEV. Otherwise pdevOEM is null and this
  // dereferences it.
  kv::PerJobRecord& Record() { return *static_cast<kv::PerJobRecord*>(devobj_.pdevOEM); }
  // Bytes the simulated "Office" printer received through the spooler.
  std::string PrinterOutput() {
    const auto& out = sim::machine().FindPrinter(u"Office")->output;
    return std::string(out.begin(), out.end());
  }

  host::ReferenceCore core_;
  IPrintOemPS2* plugin_ = nullptr;
  // A single entry under function index 33 pointing at CoreStartPage. After enable, the plugin
  // keeps it in coreHooks slot 1.
  DRVFN coreEntries_[1] = {{33, reinterpret_cast<void (*)()>(&CoreStartPage)}};
  // Table with version 0x10000 and one entry.
  DRVENABLEDATA coreTable_{0x10000, 1, coreEntries_};
};

TEST_F(PluginJobTest, EnableCommandAndDisable) {
  // A feature read through the core services. With it set, the physical x offset is expected to
  // come out at 150.
  core_.services().features()["VXSymmetricMargins"] = "TRUE";
  Working().Set<"processingMode">(0);
  Working().Set<"separatorPage">(1);
  ASSERT_EQ(EnableJob(), S_OK);
  EXPECT_EQ(gdi_.ptlPhysOffset.x, 150);
  EXPECT_EQ(Record().coreHooks[1], reinterpret_cast<void (*)()>(&CoreStartPage));

  // kSentinel makes it visible whether Command wrote result at all.
  DWORD result = kSentinel;
  EXPECT_EQ(plugin_->Command(&devobj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result), S_OK);
  EXPECT_EQ(result, 0u);
  // Trailer and EOF are not handled for this job. They answer S_FALSE with result 50, the value
  // Windows defines as ERROR_NOT_SUPPORTED.
  for (DWORD index : {PSINJECT_TRAILER, PSINJECT_EOF}) {
    result = kSentinel;
    EXPECT_EQ(plugin_->Command(&devobj_, index, nullptr, 0, &result), S_FALSE);
    EXPECT_EQ(result, 50u);
  }
  // Each SHOWPAGE adds one page to the record, so three calls give pageCount 3.
  for (int page = 0; page < 3; ++page)
    EXPECT_EQ(plugin_->Command(&devobj_, PSINJECT_SHOWPAGE, nullptr, 0, &result), S_OK);
  EXPECT_EQ(Record().pageCount, 3u);

  // Disabling frees the record and clears pdevOEM. A later Command gets the not-supported answer
  // instead of touching the record.
  EXPECT_EQ(plugin_->DisablePDEV(&devobj_), S_OK);
  EXPECT_EQ(devobj_.pdevOEM, nullptr);
  result = kSentinel;
  EXPECT_EQ(plugin_->Command(&devobj_, PSINJECT_SHOWPAGE, nullptr, 0, &result), S_FALSE);
  EXPECT_EQ(result, 50u);
}

// With the separator page on and the plain processor forced, BEGINSTREAM writes a single PJL line
// to the core's stream. It begins with the PJL escape sequence and sets the separator page on.
TEST_F(PluginJobTest, SeparatorLineReachesTheStream) {
  // The default queue uses the platform's processor: the plain processor is forced.
  Working().Set<"forcePlainProcessor">(1);
  Working().Set<"separatorPage">(1);
  ASSERT_EQ(EnableJob(), S_OK);
  DWORD result = kSentinel;
  EXPECT_EQ(plugin_->Command(&devobj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result), S_OK);
  EXPECT_EQ(CoreStream(), "\x1B%-12345X@PJL SET SEPARATORPAGE=ON\n");
}

// Without pOEMDM the plugin has no settings to read. EnablePDEV fails with E_FAIL, sets
// ERROR_INVALID_DATA and installs no record.
TEST_F(PluginJobTest, EnableWithoutPrivateSectionFails) {
  devobj_.pOEMDM = nullptr;
  PDEVOEM out = nullptr;
  SetLastError(kSentinel);
  EXPECT_EQ(plugin_->EnablePDEV(&devobj_, nullptr, 0, nullptr, sizeof gdi_, &gdi_, sizeof devinfo_,
                                &devinfo_, &coreTable_, &out),
            E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(devobj_.pdevOEM, nullptr);
}

// Bytes go to the spooler by default, are held back once jobFlags is 0x20, and go to the capture
// file while a capture runs.
TEST_F(PluginJobTest, WritePrinterRoutes) {
  ASSERT_EQ(EnableJob(), S_OK);
  DWORD written = kSentinel;
  char bytes[] = "%!PS";
  EXPECT_EQ(plugin_->WritePrinter(&devobj_, bytes, 4, &written), S_OK);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(PrinterOutput(), "%!PS");

  // Spooler output switched off: nothing reaches the spooler.
  kv::SettingsOf(&Record()).Set<"jobFlags">(0x20);
  // Still S_OK, and the printer output does not grow.
  EXPECT_EQ(plugin_->WritePrinter(&devobj_, bytes, 4, &written), S_OK);
  EXPECT_EQ(PrinterOutput(), "%!PS");

  // A running capture gets the bytes appended.
  ASSERT_TRUE(kv::StartCapture(Record()));
  // The capture path is stored as ANSI text; it is converted to UTF-16 for the wide file calls.
  const std::u16string path = platform::FromAnsi(Record().captureFilePath);
  EXPECT_EQ(plugin_->WritePrinter(&devobj_, bytes, 4, &written), S_OK);
  // Writing 2 more bytes appends "%!", so the file holds "%!PS%!". written reports only this
  // call's count.
  EXPECT_EQ(plugin_->WritePrinter(&devobj_, bytes, 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  // The capture stream is flushed so that reading the file by path sees both writes.
  std::fflush(static_cast<FILE*>(Record().captureFile));
  std::string captured;
  ASSERT_TRUE(platform::ReadWholeFile(path, &captured));
  EXPECT_EQ(captured, "%!PS%!");
  kv::EndCapture(Record());
  // Ending the capture removes the file, so the attribute query fails.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);

  written = kSentinel;
  EXPECT_EQ(plugin_->WritePrinter(&devobj_, bytes, 0, &written), S_OK);
  EXPECT_EQ(written, 0u);
  // A copy of the device object without a record makes WritePrinter fail with E_FAIL, and written
  // is still set to 0.
  DEVOBJ noJob = devobj_;
  noJob.pdevOEM = nullptr;
  EXPECT_EQ(plugin_->WritePrinter(&noJob, bytes, 4, &written), E_FAIL);
  EXPECT_EQ(written, 0u);
}

TEST_F(PluginJobTest, TrueColourAdjustment) {
  ASSERT_EQ(EnableJob(), S_OK);
  Record().dmCopy[0] ^= 0xFF;  // the refresh puts the core's settings back
  BOOL useTrueColour = TRUE, adjusted = FALSE;
  // The first query refreshes the job's copy from the core's section, undoing the flipped byte. It
  // answers FALSE for this grey-scale job with adjusted TRUE, and the size field reads 5096
  // afterwards.
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj_, PDEV_USE_TRUE_COLOR_TYPE, &useTrueColour,
                                       sizeof useTrueColour, &adjusted),
            S_OK);
  EXPECT_EQ(useTrueColour, FALSE);  // grey-scale job
  EXPECT_EQ(adjusted, TRUE);
  EXPECT_EQ(kv::SettingsOf(&Record()).Get<"dwSize">(), 5096u);
  // A repeated query answers S_FALSE, and so does a 2-byte buffer, which is smaller than a BOOL.
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj_, PDEV_USE_TRUE_COLOR_TYPE, &useTrueColour,
                                       sizeof useTrueColour, &adjusted),
            S_FALSE);
  EXPECT_EQ(
      plugin_->GetPDEVAdjustment(&devobj_, PDEV_USE_TRUE_COLOR_TYPE, &useTrueColour, 2, &adjusted),
      S_FALSE);
  // With the core's section filled with 0x11 bytes, the refresh cannot read settings. The query
  // fails with E_FAIL and ERROR_INVALID_DATA.
  section_.assign(section_.size(), 0x11);
  SetLastError(kSentinel);
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj_, PDEV_USE_TRUE_COLOR_TYPE, &useTrueColour,
                                       sizeof useTrueColour, &adjusted),
            E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(PluginJobTest, TrueColourAdjustmentAppliesPoliciesBeforeTheJobCopy) {
  ASSERT_EQ(EnableJob(), S_OK);
  // A policy that lifts forced monochrome, set after the job started.
  const std::u16string guid = u"{5A0C7E21-8B34-4D6F-9E12-3C4B5A6D7E8F}";
  // Policies are read at query time, not at enable, so values stored after EnableJob still change
  // the answer. The user key is built from a GUID that is also stored as a printer value.
  const std::u16string userKey = u"Software\\Corvantis\\" + guid;
  sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                 sim::SzBytes(guid));
  sim::machine().SetRegistryValue(HKEY_CURRENT_USER, userKey + u"\\UserPolicyStore",
                                  u"QuilDisableColor", REG_DWORD, sim::DwordBytes(0x10000));
  // Before the query, option 14 in the job's copy still reads 1.
  ASSERT_EQ(kv::SettingsOf(&Record()).Get<"qualityOptions">(14), 1u);
  BOOL useTrueColour = FALSE, adjusted = FALSE;
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj_, PDEV_USE_TRUE_COLOR_TYPE, &useTrueColour,
                                       sizeof useTrueColour, &adjusted),
            S_OK);
  EXPECT_EQ(useTrueColour, TRUE);
  EXPECT_EQ(adjusted, TRUE);
  // 2 is DMCOLOR_COLOR: the public settings now ask for colour.
  EXPECT_EQ(pub_.dmColor, 2);
  // The job's copy and the core's section agree with the answer.
  EXPECT_EQ(kv::SettingsOf(&Record()).Get<"qualityOptions">(14), 0u);
  // The same result must also have been written back into the core's private section.
  const auto stored = SectionSettings();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(kv::devmode::ConstRecord(stored.data()).Get<"qualityOptions">(14), 0u);
  EXPECT_EQ(kv::devmode::ConstRecord(stored.data()).Get<"color">(), 2);
}

}  // namespace
