// A fresh simulated machine for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/allocator.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "settings/environment.h"

inline constexpr DWORD kSentinel = 0xdeadbeef;

class SimTest : public ::testing::Test {
 protected:
  // Process facts are worked out once per process, so they start again with each machine.
  void SetUp() override {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
    recordsAtStart_ = kv::LiveBlocks(kv::AllocKind::Record);
  }
  void TearDown() override {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
  }
  // Record blocks this test still holds: earlier tests in the process may keep their own.
  long RecordsLeaked() const { return kv::LiveBlocks(kv::AllocKind::Record) - recordsAtStart_; }

 private:
  long recordsAtStart_ = 0;
};

// Adds the queue "Office" most tests print to (an empty port keeps the machine's default) and
// opens it; null when it cannot be opened.
inline HANDLE OpenOfficeQueue(std::u16string port = {}) {
  sim::PrinterConfig config;
  config.name = u"Office";
  if (!port.empty()) config.portName = std::move(port);
  sim::machine().AddPrinter(config);
  HANDLE printer = nullptr;
  return OpenPrinterW(u"Office", &printer, nullptr) ? printer : nullptr;
}

// A fresh machine with the queue "Office" open for the test.
class OfficeQueueTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    printer_ = OpenOfficeQueue();
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    SimTest::TearDown();
  }
  HANDLE printer_ = nullptr;
};
