// Nothing lost silently: what the command or the plug-in went past is said on standard error,
// and a job description can make a lost capture an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_folder.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// The path of the built kvrend program, used by every test here; Shell runs a command line and
// returns its exit status and run.out, the text each test searches for the command's messages.
const std::string kKvrend = BinPath("/kvrend");

// Each test gets its own folder, named with the "warnings-" prefix; Path, Write, Read and dir_
// come from TestFolder, and Write returns the path of the file it wrote, which is passed straight
// to the command line.
class CommandWarningsTest : public TestFolder {
 protected:
  CommandWarningsTest() : TestFolder("warnings-") {}
};

// Two collated copies of a RAW job are the plug-in's capture sent again; without a usable
// temporary folder it cannot capture, prints one copy, and the command says so (or, when the
// job asks, fails).
TEST_F(CommandWarningsTest, AnUnusableTmpdirLosesTheCopiesAndSaysSo) {
  // The same example job is run twice: once with the usual TMPDIR as the two-copy reference, once
  // with an unusable one.
  const std::string job = SourcePath("/examples/job-duplex.json");
  // Both jobs ask for two collated copies; only strict sets captureRequired, so a lost capture is
  // an error for it and only a warning for loose.
  const std::string strict =
      Write("strict.json", R"({"copies": 2, "collate": true, "captureRequired": true,
                              "devmode": {"dmDuplex": 2}, "pages": [{"lines": ["a"]}]})");
  const std::string loose = Write("loose.json", R"({"copies": 2, "collate": true,
                             "devmode": {"dmDuplex": 2}, "pages": [{"lines": ["a"]}]})");
  // Reference run: the capture works, so not a single "warning: " may appear.
  CommandRun run = Shell(kKvrend + " print --job " + job + " -o " + Path("two.prn"));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("warning: "), std::string::npos) << run.out;
  // Nothing ever makes "missing" in the test's folder, so this TMPDIR names a folder that does not
  // exist; put before the program on the shell line, it is set for kvrend alone.
  const std::string unusable = "TMPDIR=" + Path("missing") + " ";
  run = Shell(unusable + kKvrend + " print --job " + job + " -o " + Path("one.prn"));
  EXPECT_EQ(run.status, 0) << run.out;
  // Losing the capture is only a warning here, so the status stays 0; this message names the
  // plug-in's Windows-side file it could not create.
  EXPECT_NE(
      run.out.find("kvrend print: warning: the plug-in could not create C:\\Windows\\Temp\\VX_"),
      std::string::npos)
      << run.out;
  // The second message gives the host-side reason, with the folder and why it failed.
  EXPECT_NE(run.out.find("the simulated machine's folder cannot be made under " + Path("missing") +
                         " (no such folder)"),
            std::string::npos)
      << run.out;
  // The third message says what was lost, with the copy count from the DEVMODE.
  EXPECT_NE(run.out.find("copies it sends again (dmCopies 2) are missing"), std::string::npos);
  // One copy where there were two: the stream alone, without the capture sent again.
  EXPECT_LT(Read("one.prn").size(), Read("two.prn").size() * 2 / 3);
  // The first 200 bytes match, so the one copy is the same stream as the reference and only the
  // resent capture is missing.
  EXPECT_EQ(Read("two.prn").substr(0, 200), Read("one.prn").substr(0, 200));

  // The job that asks for its copies fails and leaves the previous file.
  Write("strict.prn", "previous");
  // With captureRequired the command fails with status 1, and strict.prn must still read
  // "previous": the output file is replaced only when the job succeeds.
  run = Shell(unusable + kKvrend + " print --job " + strict + " -o " + Path("strict.prn"));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("kvrend print: the job's capture could not be made"), std::string::npos)
      << run.out;
  EXPECT_EQ(Read("strict.prn"), "previous");
  // The same job without captureRequired, under the same unusable TMPDIR, succeeds and only warns.
  run = Shell(unusable + kKvrend + " print --job " + loose + " -o " + Path("loose.prn"));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("are missing"), std::string::npos) << run.out;
  // With a usable folder the strict job prints both copies.
  run = Shell(kKvrend + " print --job " + strict + " -o " + Path("strict.prn"));
  // Given a usable TMPDIR, the strict job succeeds with no warning, so its earlier failure came
  // from the folder alone.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("warning: "), std::string::npos) << run.out;
}

// A capture that fills the disk part-way names the file and the reason, not "last error 0".
TEST_F(CommandWarningsTest, ACaptureThatFillsTheDiskNamesTheFileError) {
  // The folder is made before the check because it is the mount point; the test is skipped unless
  // it runs as root and the tmpfs mount succeeds.
  fs::create_directories(dir_ / "small");
  if (geteuid() != 0 ||
      Shell("mount -t tmpfs -o size=64k tmpfs " + Path("small") + " 2>/dev/null").status != 0)
    GTEST_SKIP() << "a small file system needs mounting one";
  // 400 pages with two collated copies make a capture larger than the 64k file system, so a write
  // fails part-way through.
  const std::string job = Write("big.json", R"({"copies": 2, "collate": true, "pageCount": 400,
                                               "pages": [{"lines": ["a page of the job"]}]})");
  const CommandRun run = Shell("TMPDIR=" + Path("small") + " " + kKvrend + " print --job " + job +
                               " -o " + Path("out.prn"));
  // Emptiness is read before unmounting, because once the tmpfs is gone the folder shows the
  // directory underneath, not what kvrend left on it.
  const bool empty = fs::is_empty(dir_ / "small");
  // Unmounting comes before any check, so the mount is gone whatever the checks find.
  EXPECT_EQ(Shell("umount " + Path("small")).status, 0);
  EXPECT_EQ(run.status, 1) << run.out;
  // The message must carry the Windows error code and its name, not the 0 that the title rules
  // out.
  EXPECT_NE(run.out.find("a write failed, last error 112 (ERROR_DISK_FULL)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("(the plug-in's file C:\\Windows\\Temp\\VX_"), std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(Path("out.prn")));
  EXPECT_TRUE(empty) << "the machine's folder was left on the small file system";
}

// Accepted input that looks wrong gets a warning with status 0; real failures give 1 and usage
// errors 2. One command can appear in several cases, each looking for one message.
TEST_F(CommandWarningsTest, TakenButDoubtfulInputIsWarnedAbout) {
  // jobId is given twice at the top level and dmCopies twice inside devmode; messages give the
  // place as $ for the top and $.devmode for the member.
  const std::string job = Write("dup.json", R"({"jobId": 3, "pages": [{"lines": ["a"]}],
                                               "devmode": {"dmCopies": 1, "dmCopies": 1},
                                               "jobId": 4})");
  const std::string machine = Write("machine.json", R"({"user": {"name": "a", "name": "b"}})");
  // The header's %%Pages: value is a word and the trailer's is a control byte, which the warning
  // shows as "?".
  const std::string pages =
      Write("pages.ps",
            "%!PS-Adobe-3.0\n%%Pages: lots\n%%EndComments\n%%Page: 1 1\nshowpage\n"
            "%%Trailer\n%%Pages: \x01\n%%EOF\n");
  // A folder given where a document or spool file is expected.
  fs::create_directories(dir_ / "folder");
  // Each case holds the arguments, the expected exit status and a piece of text that must appear
  // in the output.
  struct Case {
    std::string args;
    int status;
    std::string text;
  } const cases[] = {
      {"print --job " + job + " -o " + Path("a.prn"), 0,
       "kvrend print: warning: " + job +
           ": $: the key \"jobId\" is given twice; the last one counts"},
      {"print --job " + job + " -o " + Path("a.prn"), 0,
       job + ": $.devmode: the key \"dmCopies\" is given twice"},
      {"machine check " + machine, 0,
       "kvrend machine: warning: " + machine + ": $.user: the key \"name\" is given twice"},
      {"print --document " + pages + " -o " + Path("a.prn"), 0,
       "warning: the document's %%Pages: comment \"lots\" is not a page count; it is left out"},
      {"print --document " + pages + " -o " + Path("a.prn"), 0,
       "warning: the document's trailer %%Pages: comment \"?\" is not a page count"},
      {"print --document " + Path("folder") + " -o " + Path("a.prn"), 1,
       "kvrend print: " + Path("folder") + ": is a folder, not a document"},
      {"render --spool " + Path("folder") + " -o " + Path("pictures"), 1,
       "kvrend render: " + Path("folder") + ": is a folder, not a spool file"},
      {"render -o", 2, "kvrend render: -o needs a value"},
      // The pictures' place is looked at before the job is even read.
      {"render --job /nonexistent.json -o " + Path("none/p%d.png"), 2,
       "kvrend render: cannot write " + Path("none/p%d.png") + ": " + Path("none") +
           " is not a folder"},
      {"render --pjl -r 300", 0, "warning: --pjl shows the PJL header on standard output"},
      {"render --pjl --fit-to-paper --spool " + Path("a.prn"), 0,
       "warning: --spool renders the spool file as it is; --fit-to-paper, --machine and "
       "--plugin are not used"},
      {"print --job " + job + " -o " + Path("a.prn"), 0, ": 1 page, "},
  };
  // Each case runs kvrend afresh; several cases write a.prn, each overwriting the one before.
  for (const auto& c : cases) {
    const CommandRun run = Shell(kKvrend + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
  }
  // render with no job under a missing TMPDIR fails with status 1 when it makes its temporary
  // file, and the message ends with the system's error text.
  const CommandRun noTmp =
      Shell("TMPDIR=" + Path("missing") + " " + kKvrend + " render -o " + Path("pictures"));
  EXPECT_EQ(noTmp.status, 1) << noTmp.out;
  EXPECT_NE(noTmp.out.find("kvrend render: cannot make a temporary file in " + Path("missing") +
                           ": No such file or directory"),
            std::string::npos)
      << noTmp.out;
}

// Progress of a job of several documents counts the job's pages, not one document's.
TEST_F(CommandWarningsTest, ProgressCountsEveryDocumentsPages) {
  // Two documents of 600 pages each, so progress must count up to 1200 in all.
  const std::string job =
      Write("docs.json", R"({"pages": [{"lines": ["a"]}], "pageCount": 600, "documents": 2})");
  const CommandRun run = Shell(kKvrend + " print --job " + job + " -o " + Path("a.prn"));
  EXPECT_EQ(run.status, 0) << run.out;
  // Page 1000 can only be reached by counting on past the first document's 600 pages into the
  // second.
  EXPECT_NE(run.out.find("kvrend print: page 1000 of 1200\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("kvrend print: page 1200 of 1200\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(": 1200 pages, "), std::string::npos) << run.out;
}

}  // namespace
