// A queue, a job's DEVMODE (public part and stored private section), the core's device blocks
// and a service interface that answers feature options from a map and records written bytes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "devmode/devmode_record.h"
#include "devmode/devmode_zlib.h"
#include "frame/per_job_enable.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "support/job_blocks.h"
#include "support/sim_fixture.h"

class JobTest : public SimTest, protected JobBlocks {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    printer_ = OpenOfficeQueue(u"LPT1:");
    ASSERT_NE(printer_, nullptr);
    DefaultSettings();
    StoreSettings();
    BindDevice(printer_);
    spooled().clear();
  }
  void TearDown() override {
    kv::DisablePerJobRecord(&devobj_);
    if (printer_) ClosePrinter(printer_);
    SimTest::TearDown();
  }

  // Working settings as the tests set them, compressed into the core's section.
  kv::devmode::Record Working() { return kv::devmode::Record(working_.data()); }
  void StoreSettings() { ASSERT_TRUE(StoreSection()); }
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
    return EnableRecord();
  }
  std::string Stream() { return std::string(services_.stream().begin(), services_.stream().end()); }

  HANDLE printer_ = nullptr;
};
