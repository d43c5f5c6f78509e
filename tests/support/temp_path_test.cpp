// The test process's own temporary folder: every name is inside it, it is gone when the process
// ends (after a failed test too), and one left by a process that died goes with the next start.
#include "support/temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/command_run.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

const std::string kTests = BinPath("/kvrend_tests");

// Run only by the test below, in a process of its own.
TEST(TempFolder, DISABLED_LeavesAFileAndFails) {
  std::ofstream(UniqueTempPath("left.txt")) << "x";
  std::printf("folder=%s\n", TestTempFolder().c_str());
  FAIL() << "failed on purpose";
}

TEST(TempFolder, IsGoneWhenTheProcessEndsAfterAFailedTest) {
  EXPECT_EQ(UniqueTempPath("a.txt"), TestTempFolder() + "a.txt");
  EXPECT_TRUE(fs::is_directory(TestTempFolder()));
  EXPECT_EQ(fs::path(TestTempFolder()).parent_path().filename().string().rfind("kvtest-", 0), 0u);

  const CommandRun run = Shell(kTests +
                               " --gtest_also_run_disabled_tests"
                               " --gtest_filter=TempFolder.DISABLED_LeavesAFileAndFails");
  EXPECT_EQ(run.status, 1) << run.out;
  const size_t at = run.out.find("folder=");
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string folder = run.out.substr(at + 7, run.out.find('\n', at) - at - 7);
  EXPECT_EQ(fs::path(folder).parent_path().parent_path(),
            fs::path(TestTempFolder()).parent_path().parent_path());
  EXPECT_NE(folder, TestTempFolder());
  EXPECT_FALSE(fs::exists(folder)) << folder;
}

TEST(TempFolder, AFolderLeftByADeadProcessIsRemovedByTheNextStart) {
  // A process that has ended: its id is free (unless the system gives it out again at once).
  const CommandRun gone = Shell("sh -c 'echo $$'");
  ASSERT_EQ(gone.status, 0);
  const std::string deadPid = gone.out.substr(0, gone.out.find('\n'));
  const fs::path base = fs::path(TestTempFolder()).parent_path().parent_path();
  const fs::path dead = base / ("kvtest-" + deadPid + "-deadbeef");
  const fs::path other = base / ("kvtest-" + deadPid + "x-" + TestProcessTag());
  fs::create_directories(dead / "inner");
  std::ofstream(dead / "inner" / "file.txt") << "x";
  fs::create_directories(other);

  const CommandRun listed = Shell(kTests + " --gtest_list_tests");
  EXPECT_EQ(listed.status, 0);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::is_directory(TestTempFolder()));  // a live process's folder stays
  EXPECT_TRUE(fs::is_directory(other));             // so does a name not of the pattern
  std::error_code ignored;
  fs::remove_all(dead, ignored);
  fs::remove_all(other, ignored);
}

}  // namespace
