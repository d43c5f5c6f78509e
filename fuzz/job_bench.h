// A queue with one spooled job and the core's side of it (the tests' job blocks), set up once
// per fuzzing process; a per-job record is enabled and released around each input, so nothing
// one input leaves behind reaches the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devmode/devmode_record.h"
#include "diagnostics/allocator.h"
#include "frame/per_job_enable.h"
#include "platform/sim/machine.h"
#include "platform/sim/spooler_state.h"
#include "platform/spooler.h"
#include "tests/support/job_blocks.h"

namespace fuzzbench {

inline constexpr DWORD kJobId = 17;

class JobBench : private JobBlocks {
 public:
  JobBench() {
    sim::machine().Reset();
    sim::PrinterConfig config;
    config.name = u"Office";
    config.portName = u"LPT1:";
    sim::machine().AddPrinter(config);
    if (!OpenPrinterW(u"Office", &printer_, nullptr)) printer_ = nullptr;
  }
  JobBench(const JobBench&) = delete;
  JobBench& operator=(const JobBench&) = delete;

  bool ready() const { return printer_ != nullptr; }

  // The spooler's record of the job the plug-in is asked about.
  sim::JobConfig& SpoolJob() { return sim::machine().Spooler().jobs[u"Office"][kJobId]; }

  // Default settings for the next Enable, to be changed before it.
  kv::devmode::Record FreshSettings() {
    pub_.dmCopies = 1;
    return DefaultSettings();
  }

  // A per-job record from the settings; null when the plug-in refuses them.
  kv::PerJobRecord* Enable() {
    if (!StoreSection()) return nullptr;
    BindDevice(printer_);
    devinfo_ = DEVINFO{};
    services_.stream().clear();
    spooled().clear();
    kv::PerJobRecord* record = EnableRecord();
    if (record) devobj_.pdevOEM = record;
    return record;
  }

  // Releases the record; false when any record block is still held afterwards. The machine's
  // logs of calls are emptied too: kept over a whole run they grow without end.
  bool Disable() {
    kv::DisablePerJobRecord(&devobj_);
    services_.stream().clear();
    spooled().clear();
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
  HANDLE printer_ = nullptr;
};

}  // namespace fuzzbench
