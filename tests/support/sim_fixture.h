// A fresh simulated machine for every test.
#pragma once

#include <gtest/gtest.h>

#include "platform/last_error.h"
#include "platform/sim/machine.h"

inline constexpr DWORD kSentinel = 0xdeadbeef;

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::machine().Reset(); }
  void TearDown() override { sim::machine().Reset(); }
};
