#include <gtest/gtest.h>

#include <string>

#include "support/command_run.h"

namespace {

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
  for (const auto& c : cases) {
    const CommandRun run = Kvrend(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
