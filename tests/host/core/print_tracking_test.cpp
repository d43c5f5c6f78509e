// A whole job with memory tracking switched on in the machine description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/command_run.h"
#include "support/test_paths.h"

namespace {

TEST(PrintTracking, AWholeJobWithTrackingOnReportsCleanOnTheDebuggerOutput) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  machine["registry"].push_back({{"hive", "HKEY_LOCAL_MACHINE"},
                                 {"key", "SOFTWARE\\Corvantis\\VXProfiler"},
                                 {"name", "TrackMemoryAllocation"},
                                 {"type", "REG_DWORD"},
                                 {"data", 3}});
  const std::string base = ::testing::TempDir() + "kvtrack_" + std::to_string(getpid());
  std::ofstream(base + ".json") << machine.dump();
  const CommandRun run =
      Kvrend("print --machine " + base + ".json --debug-output -o " + base + ".prn");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" Starting memory allocation tracking reporting "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Current Module Name: "), std::string::npos);
  EXPECT_NE(run.out.find("\r\n********** Clean System **********\r\n"), std::string::npos);
  EXPECT_EQ(run.out.find("MemoryLeak"), std::string::npos);

  // Without the option nothing of it is shown; without tracking nothing is written.
  const CommandRun quiet = Kvrend("print --machine " + base + ".json -o " + base + ".prn");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("Clean System"), std::string::npos);
  const CommandRun untracked = Kvrend("print --debug-output -o " + base + ".prn");
  EXPECT_EQ(untracked.status, 0);
  EXPECT_EQ(untracked.out.find("memory allocation tracking"), std::string::npos);
}

}  // namespace
