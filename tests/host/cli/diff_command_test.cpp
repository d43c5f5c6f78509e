// kvrend diff: fragments aligned by their writer, the settings that differ, diff's exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

// Path of the kvrend binary, built once when the program starts; every test below runs it through
// Shell.
const std::string kKvrend = BinPath("/kvrend");

// Maps a file name to its path under the source tree's examples folder.
std::string Example(const char* name) {
  return SourcePath(std::string("/examples/") + name);
}

// Diffs the default job against the duplex job. The settings block lists each changed field as "A
// -> B", and each fragment heading names its writer and place. Carriage returns show as the
// literal text \r\n, and lines carry "- " or "+ ".
TEST(DiffCommand, DuplexAgainstTheDefaultJobShowsTheDuplexFragmentsAndSettings) {
  const CommandRun run =
      Shell(kKvrend + " diff " + Example("job-default.json") + " " + Example("job-duplex.json"));
  // Status 1 means the two jobs differ; status 0 is kept for equal jobs.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("settings:\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  dmDuplex: 1 -> 2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  dmCopies: 1 -> 2\n"), std::string::npos) << run.out;
  // The core's duplex request changes in place; the plug-in's own duplex line is only in B.
  EXPECT_NE(run.out.find("@@ core: document setup\n"
                         "  - <</Duplex false /Tumble false>> setpagedevice\\r\\n\n"
                         "  + <</Duplex true /Tumble false>> setpagedevice\\r\\n\n"),
            std::string::npos)
      << run.out;
  // A fragment only one job has is headed with its route, hook and injection point, and with the
  // file that holds it.
  EXPECT_NE(run.out.find("@@ plug-in, route C (DrvWriteSpoolBuf) at PSINJECT_ENDSETUP (17) (only "
                         "in " +
                         Example("job-duplex.json") +
                         ")\n  + <</Duplex true /Tumble false >> setpagedevice"),
            std::string::npos)
      << run.out;
  // Unchanged fragments are not shown.
  EXPECT_EQ(run.out.find("PSINJECT_BEGINSTREAM"), std::string::npos) << run.out;
}

// Two identical job files and one spool file given twice exit 0 with no output. Spool files from
// the default and duplex jobs differ first at the title comment. One argument, an unreadable file
// or an unknown option exits 2 with a message.
TEST(DiffCommand, EqualJobsAndSpoolFilesAreExitZeroAndTroubleIsTwo) {
  const std::string a = UniqueTempPath("diff_a.prn"), b = UniqueTempPath("diff_b.prn");
  // With no --job, print writes the default job, so spool a holds the default title that the
  // a-versus-b case expects.
  ASSERT_EQ(Shell(kKvrend + " print -o " + a).status, 0);
  ASSERT_EQ(Shell(kKvrend + " print --job " + Example("job-duplex.json") + " -o " + b).status, 0);
  struct Case {
    std::string args;
    int status;
    std::string text;
  } const cases[] = {
      {Example("job-default.json") + " " + Example("job-default.json"), 0, ""},
      {a + " " + a, 0, ""},
      {a + " " + b, 1, "@@ %%Title\n  - %%Title: (Quarterly report"},
      {a, 2, "expected two jobs"},
      {a + " /nonexistent.prn", 2, "/nonexistent.prn: cannot be read"},
      {"--bogus " + a + " " + b, 2, "unknown argument '--bogus'"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Shell(kKvrend + " diff " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    // An empty expected text means the whole output must be empty, since find("") would match any
    // output.
    if (c.text.empty()) {
      EXPECT_EQ(run.out, "") << c.args;
    } else {
      EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
    }
  }
}

}  // namespace
