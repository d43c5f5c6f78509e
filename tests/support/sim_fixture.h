// A fresh simulated machine for every test.
#pragma once

#include <gtest/gtest.h>

#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "settings/environment.h"

inline constexpr DWORD kSentinel = 0xdeadbeef;

class SimTest : public ::testing::Test {
 protected:
  // Process facts are worked out once per process, so they start again with each machine.
  void SetUp() override {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
  }
  void TearDown() override {
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
  }
};
