/*
 * Runs the kvrend command line through the Kvrend helper and checks its exit statuses and
 * messages. Help and version exit 0, usage mistakes exit 2, and a plug-in that cannot be loaded
 * exits 1. info prints the signature, a version value and numbered hooks. The README's usage
 * blocks must match, text for text, what --help and devmode --help print. Every line of each help
 * text must fit 80 columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/test_paths.h"

namespace {

TEST(KvrendCommand, InfoShowsSignatureVersionsAndHooks) {
  const CommandRun run = Kvrend("info");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("0x56585549 \"VXUI\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0x00010022"), std::string::npos);
  EXPECT_NE(run.out.find("23  DrvTextOut"), std::string::npos);
  EXPECT_NE(run.out.find("76  DrvQueryDeviceSupport"), std::string::npos);
}

// Only a substring of the output is checked, so "kvrend " accepts any version string.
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

namespace {

// getline drops each '\n', so a trailing newline adds no empty last line; empty lines inside the
// text are kept and end the command block below.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The README's usage blocks are what --help prints, and --help fits 80 columns.
TEST(KvrendCommand, TheReadmeShowsTheUsageThatHelpPrints) {
  std::ifstream file(SourcePath("/README.md"));
  const std::string readme{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(readme.empty());
  const CommandRun help = Kvrend("--help");
  ASSERT_EQ(help.status, 0);
  const auto lines = LinesOf(help.out);
  const auto commands = std::find(lines.begin(), lines.end(), "commands:");
  ASSERT_NE(commands, lines.end());
  // Takes the lines after "commands:" up to the first empty one. Each loses its first two
  // characters and gains four spaces, so "  print ..." becomes "    print ...", a README code
  // block. This assumes every help line is indented two spaces.
  std::string block;
  for (auto it = commands + 1; it != lines.end() && !it->empty(); ++it)
    block += "    " + it->substr(2) + "\n";
  // The surrounding newlines make the block match only as a whole paragraph, not as part of a
  // longer one.
  EXPECT_NE(readme.find("\n" + block + "\n"), std::string::npos)
      << "the README's command block differs from kvrend --help:\n"
      << block;
  const CommandRun devmode = Kvrend("devmode --help");
  ASSERT_EQ(devmode.status, 0);
  std::string devmodeBlock;
  // devmode's help is indented four spaces line by line, with empty lines kept bare. Only a
  // leading newline is required, so the block may end the README section.
  for (const auto& line : LinesOf(devmode.out))
    devmodeBlock += line.empty() ? "\n" : "    " + line + "\n";
  EXPECT_NE(readme.find("\n" + devmodeBlock), std::string::npos) << devmodeBlock;
  // One usage block per command: no other synopsis of a command in the README.
  for (const char* command : {"print", "render", "machine", "devmode validate", "diff"}) {
    const std::string usage = std::string("    kvrend ") + command + " [";
    const size_t first = readme.find(usage);
    EXPECT_EQ(readme.find(usage, first + 1), std::string::npos) << command;
  }
  for (const CommandRun* run : {&help, &devmode})
    for (const auto& line : LinesOf(run->out)) EXPECT_LE(line.size(), 80u) << line;
  for (const char* command : {"print", "render", "explain", "diff", "machine", "info"}) {
    const CommandRun one = Kvrend(std::string(command) + " --help");
    EXPECT_EQ(one.status, 0) << command;
    // rfind with position 0 only matches at the start, so the output must begin with "usage:
    // kvrend COMMAND".
    EXPECT_EQ(one.out.rfind(std::string("usage: kvrend ") + command, 0), 0u) << one.out;
    for (const auto& line : LinesOf(one.out)) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
