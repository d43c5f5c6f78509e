// What the kvrend command leaves behind when writing fails or it is interrupted: never a cut
// output, never the simulated machine's folder, and a failed write is exit status 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/command_run.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class CommandOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("kvrend-outputs-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The command in a shell, with the machine's folder made under our own tmp folder.
  CommandRun Run(const std::string& shellText) const {
    return Shell("cd " + dir_.string() + " && TMPDIR=" + Path("tmp") + " " + shellText);
  }
  bool NothingLeftInTmp() const { return fs::is_empty(dir_ / "tmp"); }
  fs::path dir_;
};

const std::string kKvrend = BinPath("/kvrend");

TEST_F(CommandOutputsTest, AFailedStandardOutputIsExitOne) {
  for (const char* args : {"machine show", "machine check", "--help", "devmode default -o -"}) {
    const CommandRun run = Run("sh -c '" + kKvrend + " " + args + " 2>err >/dev/full'");
    EXPECT_EQ(run.status, 1) << args << "\n" << run.out;
    EXPECT_NE(Read("err").find("cannot write standard output"), std::string::npos) << Read("err");
  }
}

TEST_F(CommandOutputsTest, DevmodeOutputIsWholeOrThePreviousFileStays) {
  std::ofstream(Path("out.bin")) << "previous";
  std::ofstream(Path("pub.json")) << "previous";
  // A file-size limit below the record's 5096 bytes: the write fails (SIGXFSZ ignored).
  CommandRun run =
      Run("sh -c \"trap '' XFSZ; ulimit -f 4; " + kKvrend + " devmode default -o out.bin\"");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(Read("out.bin"), "previous");
  EXPECT_FALSE(fs::exists(Path("out.bin.partial")));

  // The record is written, the public output cannot be: neither is left.
  ASSERT_EQ(Run(kKvrend + " devmode default -o rec.bin").status, 0);
  run = Run(kKvrend + " devmode validate rec.bin -o out.bin --public-out missing/pub.json");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("missing/pub.json.partial"), std::string::npos) << run.out;
  EXPECT_EQ(Read("out.bin"), "previous");
  EXPECT_FALSE(fs::exists(Path("out.bin.partial")));

  run = Run(kKvrend + " devmode convert rec.bin -o out.bin --public-out pub.json");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Read("out.bin").size(), 5096u);
  EXPECT_EQ(nlohmann::json::parse(Read("pub.json"))["dmPaperSize"], 9);
  EXPECT_FALSE(fs::exists(Path("out.bin.partial")));
  EXPECT_FALSE(fs::exists(Path("pub.json.partial")));
  EXPECT_TRUE(NothingLeftInTmp());
}

TEST_F(CommandOutputsTest, AClosedPipeEndsTheCommandWithNothingLeft) {
  // The default machine's driver files are read during the job, so its folder is made. The
  // annotation of many pages outlasts the pipe's buffer, so the reader is gone before it ends.
  std::ofstream(Path("pages.json")) << R"({"pages": [{"lines": ["x"]}], "pageCount": 2000})";
  const CommandRun run =
      Run("sh -c '" + kKvrend + " print --job pages.json --annotate; echo $? >status' | head -1");
  EXPECT_EQ(run.out.rfind("@0 +", 0), 0u) << run.out;
  EXPECT_EQ(Read("status"), "1\n");
  EXPECT_TRUE(NothingLeftInTmp());
}

TEST_F(CommandOutputsTest, TerminatedOrInterruptedPrintLeavesNothing) {
  std::ofstream(Path("long.json")) << R"({"pages": [{"lines": ["x"]}], "pageCount": 2000000})";
  for (int sig : {SIGTERM, SIGINT}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TMPDIR", Path("tmp").c_str(), 1);
      if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
      execl(kKvrend.c_str(), "kvrend", "print", "--job", Path("long.json").c_str(), "-o",
            Path("out.prn").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Well into the job: its output has grown.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (fs::file_size(Path("out.prn.partial"), ec) < 100000 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(Path("out.prn.partial")));
    EXPECT_FALSE(fs::exists(Path("out.prn")));
    EXPECT_TRUE(NothingLeftInTmp());
  }
}

}  // namespace
