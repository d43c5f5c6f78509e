// A queue, a job's DEVMODE (public part and stored private section), the core's device blocks
// and a service interface that answers feature options from a map and records written bytes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "devmode/layout_defaults.h"
#include "frame/per_job_enable.h"
#include "host/core_services.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "support/sim_fixture.h"

class JobTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    printer_ = OpenOfficeQueue(u"LPT1:");
    ASSERT_NE(printer_, nullptr);
    pub_.dmSize = sizeof(DEVMODEW);
    pub_.dmOrientation = 1;
    pub_.dmDuplex = 1;
    pub_.dmPaperWidth = 2159;
    pub_.dmPaperLength = 2794;
    pub_.dmCopies = 1;
    pub_.dmMediaType = 1;
    working_.assign(kv::devmode::kWorkingFormSize, 0);
    kv::devmode::FillDefaults(working_.data(), {&pub_, u"USER", 1});
    StoreSettings();
    devobj_.dwSize = sizeof(DEVOBJ);
    devobj_.hPrinter = printer_;
    devobj_.pPublicDM = &pub_;
    devobj_.pOEMDM = section_.data();
    devobj_.pDrvProcs = &procs_;
    procs_.DrvWriteSpoolBuf = &SpoolBuf;
    spooled().clear();
    gdi_.ptlPhysOffset = {50, 60};
    gdi_.ulHorzRes = 4900;
    gdi_.ulVertRes = 6400;
    gdi_.szlPhysSize = {5100, 6600};
    gdi_.ulLogPixelsX = gdi_.ulLogPixelsY = 600;
    gdi_.ulNumColors = 2;
  }
  void TearDown() override {
    kv::DisablePerJobRecord(&devobj_);
    if (printer_) ClosePrinter(printer_);
    SimTest::TearDown();
  }

  // Working settings as the tests set them, compressed into the core's section.
  kv::devmode::Record Working() { return kv::devmode::Record(working_.data()); }
  void StoreSettings() {
    section_.assign(kv::kStoredSectionSize, 0);
    ASSERT_TRUE(kv::devmode::StoreWorkingForm(working_.data(), working_.size(), section_.data(),
                                              section_.size()));
  }
  // The settings the core's section holds now.
  std::vector<BYTE> SectionSettings() {
    kv::devmode::DevModeZLIB holder;
    bool ok = false;
    size_t length = 0;
    BYTE* w = holder.Decompress(section_.data(), section_.size(), &ok, &length);
    if (!w || !ok) return {};
    return std::vector<BYTE>(w, w + kv::devmode::kWorkingFormSize);
  }

  void Feature(const std::string& name, const std::string& option) {
    services_.features()[name] = option;
  }
  void PrinterDword(std::u16string_view name, DWORD value) {
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", name, REG_DWORD,
                                   sim::DwordBytes(value));
  }

  kv::PerJobRecord* Enable() {
    StoreSettings();
    return kv::EnablePerJobRecord(
        {&devobj_, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr});
  }
  std::string Stream() { return std::string(services_.stream().begin(), services_.stream().end()); }

  static std::string& spooled() {
    static std::string bytes;
    return bytes;
  }
  static DWORD SpoolBuf(PDEVOBJ, PVOID buffer, DWORD size) {
    spooled().append(static_cast<const char*>(buffer), size);
    return size;
  }

  HANDLE printer_ = nullptr;
  DEVMODEW pub_{};
  std::vector<BYTE> working_;
  std::vector<BYTE> section_;
  DEVOBJ devobj_{};
  DRVPROCS procs_{};
  GDIINFO gdi_{};
  DEVINFO devinfo_{};
  host::CoreServices services_;
};
