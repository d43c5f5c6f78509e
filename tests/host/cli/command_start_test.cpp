// What a kvrend command costs before it does its work: the simulated machine's files stay in
// memory, so commands that only look files up or read them never make the machine's folder.
// Shown with a TMPDIR where no folder can be made: anything that needed one would fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class CommandStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(UniqueTempPath("start"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "not-a-folder") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The command with the machine's folder impossible to make.
  CommandRun Run(const std::string& args) const {
    return Shell("cd " + dir_.string() + " && TMPDIR=" + (dir_ / "not-a-folder").string() + " " +
                 BinPath("/kvrend ") + args);
  }
  std::uintmax_t Size(const std::string& name) const {
    std::error_code ec;
    return fs::file_size(dir_ / name, ec);
  }
  fs::path dir_;
};

TEST_F(CommandStartTest, DevmodeCommandsAndThePrintOfTheDefaultJobNeedNoFolder) {
  const struct {
    const char* args;
    const char* output;
    std::uintmax_t size;
  } cases[] = {
      {"devmode default -o stored.bin", "stored.bin", 5096},
      {"devmode validate stored.bin -o validated.bin", "validated.bin", 5096},
      {"devmode convert stored.bin -o converted.bin --public-out public.json", "converted.bin",
       5096},
      {"devmode decompress stored.bin -o working.bin", "working.bin", 14004},
      {"devmode compress working.bin -o again.bin", "again.bin", 5096},
      {"print -o job.prn", "job.prn", 0},
  };
  for (const auto& c : cases) {
    const CommandRun run = Run(c.args);
    EXPECT_EQ(run.status, 0) << c.args << "\n" << run.out;
    if (c.size)
      EXPECT_EQ(Size(c.output), c.size) << c.args;
    else
      EXPECT_GT(Size(c.output), 1000u) << c.args;
  }
  // The set-up files are still the machine's: shown back from memory.
  for (const char* args : {"machine show", "print -o job2.prn --machine-out -"}) {
    const CommandRun show = Run(args);
    EXPECT_EQ(show.status, 0) << args << "\n" << show.out;
    EXPECT_NE(show.out.find("spool\\\\drivers\\\\x64\\\\3\\\\KVCOMP.INI"), std::string::npos)
        << args << "\n"
        << show.out;
  }
}

}  // namespace
