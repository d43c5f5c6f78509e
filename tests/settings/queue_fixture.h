// A queue with the plug-in's driver installed: dependent files, component list and an open
// handle.
#pragma once

#include <string>

#include "platform/spooler.h"
#include "support/sim_fixture.h"

class QueueTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    dir_ = sim::machine().DriverDirectory();
    sim::PrinterConfig config;
    config.name = u"Office";
    config.portName = u"IP_10.0.0.5";
    sim::machine().AddPrinter(config);
    sim::DriverConfig driver;
    driver.driverPath = dir_ + u"\\PSCRIPT5.DLL";
    driver.dependentFiles = {dir_ + u"\\PSCRIPT.NTF", dir_ + u"\\kvrend01.dll",
                             dir_ + u"\\KVSTRS01.DLL", dir_ + u"\\KVCOMP.INI"};
    // config.driverName is never set here, so the driver entry is stored under the same default
    // name the printer was added with.
    sim::machine().Spooler().drivers[config.driverName] = driver;
    // If the open fails, the assertion ends set-up with printer_ still null, so TearDown skips
    // ClosePrinter.
    ASSERT_TRUE(OpenPrinterW(u"Office", &printer_, nullptr));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    SimTest::TearDown();
  }
  // Writes the per-user GUID under the printer's VXPresetRoot key; the user-settings tests expect
  // HKCU paths built from this value.
  void SetGuid(std::u16string_view guid) {
    sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                   sim::SzBytes(guid));
  }
  // Changes the port on the simulated printer in place, after the handle is already open.
  void SetPort(std::u16string_view port) {
    sim::machine().FindPrinter(u"Office")->config.portName = std::u16string(port);
  }

  std::u16string dir_;
  HANDLE printer_ = nullptr;
};
