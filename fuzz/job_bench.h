// A queue with one spooled job, the job's DEVMODE (public part and stored private section) and
// the core's device blocks, set up once per fuzzing process; a per-job record is enabled and
// released around each input, so nothing one input leaves behind reaches the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "devmode/layout_defaults.h"
#include "diagnostics/allocator.h"
#include "frame/per_job_enable.h"
#include "host/core_services.h"
#include "platform/sim/machine.h"
#include "platform/sim/spooler_state.h"
#include "platform/spooler.h"

namespace fuzzbench {

inline constexpr DWORD kJobId = 17;

class JobBench {
 public:
  JobBench() {
    sim::machine().Reset();
    sim::PrinterConfig config;
    config.name = u"Office";
    config.portName = u"LPT1:";
    sim::machine().AddPrinter(config);
    if (!OpenPrinterW(u"Office", &printer_, nullptr)) printer_ = nullptr;
    pub_.dmSize = sizeof(DEVMODEW);
    pub_.dmOrientation = 1;
    pub_.dmDuplex = 1;
    pub_.dmPaperWidth = 2159;
    pub_.dmPaperLength = 2794;
    pub_.dmCopies = 1;
    pub_.dmMediaType = 1;
    procs_.DrvWriteSpoolBuf = &SpoolBuf;
    gdi_.ptlPhysOffset = {50, 60};
    gdi_.ulHorzRes = 4900;
    gdi_.ulVertRes = 6400;
    gdi_.szlPhysSize = {5100, 6600};
    gdi_.ulLogPixelsX = gdi_.ulLogPixelsY = 600;
    gdi_.ulNumColors = 2;
  }
  JobBench(const JobBench&) = delete;
  JobBench& operator=(const JobBench&) = delete;

  bool ready() const { return printer_ != nullptr; }

  // The spooler's record of the job the plug-in is asked about.
  sim::JobConfig& SpoolJob() { return sim::machine().Spooler().jobs[u"Office"][kJobId]; }

  // Default settings for the next Enable, to be changed before it.
  kv::devmode::Record FreshSettings() {
    working_.assign(kv::devmode::kWorkingFormSize, 0);
    pub_.dmCopies = 1;
    kv::devmode::FillDefaults(working_.data(), {&pub_, u"USER", 1});
    return kv::devmode::Record(working_.data());
  }

  // A per-job record from the settings; null when the plug-in refuses them.
  kv::PerJobRecord* Enable() {
    section_.assign(kv::kStoredSectionSize, 0);
    if (!kv::devmode::StoreWorkingForm(working_.data(), working_.size(), section_.data(),
                                       section_.size()))
      return nullptr;
    devobj_ = DEVOBJ{};
    devobj_.dwSize = sizeof(DEVOBJ);
    devobj_.hPrinter = printer_;
    devobj_.pPublicDM = &pub_;
    devobj_.pOEMDM = section_.data();
    devobj_.pDrvProcs = &procs_;
    devinfo_ = DEVINFO{};
    services_.stream().clear();
    Spooled().clear();
    kv::PerJobRecord* record = kv::EnablePerJobRecord(
        {&devobj_, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr});
    if (record) devobj_.pdevOEM = record;
    return record;
  }

  // Releases the record; false when any record block is still held afterwards. The machine's
  // logs of calls are emptied too: kept over a whole run they grow without end.
  bool Disable() {
    kv::DisablePerJobRecord(&devobj_);
    services_.stream().clear();
    Spooled().clear();
    sim::machine().Resources().calls.clear();
    sim::machine().Spooler().capsCalls.clear();
    sim::machine().DebugOutput().clear();
    return kv::LiveBlocks(kv::AllocKind::Record) == 0;
  }

  // An option the core answers for a feature of the printer description.
  void Feature(const std::string& name, const std::string& option) {
    services_.features()[name] = option;
  }

  PDEVOBJ devobj() { return &devobj_; }
  HANDLE printer() const { return printer_; }

 private:
  static std::string& Spooled() {
    static std::string bytes;
    return bytes;
  }
  static DWORD SpoolBuf(PDEVOBJ, PVOID buffer, DWORD size) {
    Spooled().append(static_cast<const char*>(buffer), size);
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

}  // namespace fuzzbench
