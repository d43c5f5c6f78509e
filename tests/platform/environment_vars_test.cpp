/*
 * These tests cover environment and version reads on the simulated platform. Names are matched
 * without regard to case. A buffer that is too small gets back the size needed, counting the
 * terminator, and one that fits gets back the length without it.
 */
#include "platform/environment_vars.h"

#include <gtest/gtest.h>

#include "platform/version.h"
#include "support/sim_fixture.h"

namespace {

class EnvironmentVarsTest : public SimTest {};

TEST_F(EnvironmentVarsTest, ProbeThenReadWithTheSizeRules) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"NWUSERNAME", u"jdoe"));
  WCHAR out[8];
  SetLastError(kSentinel);
  // "jdoe" is 4 characters, so the probe answers 5 to leave room for the terminator.
  EXPECT_EQ(GetEnvironmentVariableW(u"nwusername", nullptr, 0), 5u);
  EXPECT_EQ(GetEnvironmentVariableW(u"NWUSERNAME", out, 4), 5u);  // too small: size needed
  EXPECT_EQ(GetEnvironmentVariableW(u"NWUSERNAME", out, 5), 4u);
  EXPECT_EQ(std::u16string(out), u"jdoe");
  EXPECT_EQ(GetLastError(), kSentinel);

  // Setting a null value removes the variable.
  ASSERT_TRUE(SetEnvironmentVariableW(u"NWUSERNAME", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"NWUSERNAME", out, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(EnvironmentVarsTest, VersionRecordNeedsItsSize) {
  sim::machine().SetVersion({5, 2, 3790, VER_NT_SERVER});
  OSVERSIONINFOEXW info{};
  SetLastError(kSentinel);
  // A zero dwOSVersionInfoSize is refused, and the record is filled only once the size is set.
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_EQ(info.wProductType, VER_NT_SERVER);
}

}  // namespace
