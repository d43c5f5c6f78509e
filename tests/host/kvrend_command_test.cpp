/*
 * Runs the built kvrend program through a shell and checks its exit status and printed text, both
 * for the info command and for usage errors and help. Kvrend folds stderr into stdout so one
 * string holds all output. It reports -1 as the status when the program cannot be started or does
 * not exit normally.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct CommandRun {
  int status;
  std::string out;
};

CommandRun Kvrend(const std::string& args) {
  // KVREND_BIN_DIR is a string literal joined at compile time, and args go to the shell unquoted.
  const std::string command = KVREND_BIN_DIR "/kvrend " + args + " 2>&1";
  CommandRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) run.out.append(chunk, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(KvrendCommand, InfoShowsSignatureVersionsAndHooks) {
  const CommandRun run = Kvrend("info");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("0x56585549 \"VXUI\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0x00010022"), std::string::npos);
  EXPECT_NE(run.out.find("23  DrvTextOut"), std::string::npos);
  EXPECT_NE(run.out.find("76  DrvQueryDeviceSupport"), std::string::npos);
}

TEST(KvrendCommand, UsageErrorsAndHelp) {
  struct Case {
    const char* args;
    int status;
    const char* text;
  } cases[] = {
      {"--help", 0, "usage: kvrend COMMAND"},
      {"--version", 0, "kvrend "},
      {"", 2, "usage: kvrend COMMAND"},
      {"frobnicate", 2, "unknown command 'frobnicate'"},
      {"info --bogus", 2, "unknown argument '--bogus'"},
      {"info --plugin /nonexistent/lib.so", 1, "kvrend info: "},
  };
  // Expected statuses: 0 for help and version, 2 for usage mistakes, and 1 when a named plugin
  // cannot be loaded.
  for (const auto& c : cases) {
    const CommandRun run = Kvrend(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
