// kvrend ppd: the PPD CUPS takes for a described queue, and its options reaching the job.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/command_run.h"
#include "support/program_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

// Checks `kvrend ppd`: it builds PPDs for the default queue and for one with finishing features,
// has cupstestppd check them when it is installed, looks for exact lines the PPD must hold, and
// then runs kvrend as a CUPS filter with a generated PPD to see each option's effect in the job
// stream. FinisherMachine writes an edited copy of the example queue description, and the tests
// pass its path with `--machine`.
const std::string kKvrend = BinPath("/kvrend");

std::string TempPath(const std::string& name) {
  return UniqueTempPath("ppd_" + name);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The default queue with a stapler and a hole punch among its features.
std::string FinisherMachine() {
  // ordered_json keeps the example's key order in the dumped copy. Adding StapleLocation and
  // Punching is what brings the KVStaple and KVPunch options into the PPD, as DescribesTheQueue
  // checks.
  nlohmann::ordered_json m =
      nlohmann::ordered_json::parse(ReadFile(SourcePath("/examples/queue-default.json")));
  m["features"]["StapleLocation"] = "None";
  m["features"]["Punching"] = "None";
  const std::string path = TempPath("finisher.json");
  std::ofstream(path) << m.dump(1);
  return path;
}

bool HaveCupstestppd() {
  return Shell("command -v cupstestppd").status == 0;
}

TEST(PpdFile, CupsAcceptsEveryPpdMade) {
  if (!HaveCupstestppd()) GTEST_SKIP() << "cupstestppd is not installed (package cups-client)";
  // The empty string is the default queue, so no `--machine` flag is passed for it.
  for (const std::string& machine : {std::string(), FinisherMachine()}) {
    const std::string ppd = TempPath("queue.ppd");
    const CommandRun made =
        Shell(kKvrend + " ppd" + (machine.empty() ? "" : " --machine " + machine) + " -o " + ppd);
    ASSERT_EQ(made.status, 0) << made.out;
    // The filter is checked where the package puts it, not on this machine.
    const CommandRun test = Shell("cupstestppd -W filters " + ppd);
    EXPECT_EQ(test.status, 0) << test.out;
    EXPECT_NE(test.out.find("PASS"), std::string::npos) << test.out;
  }
}

TEST(PpdFile, DescribesTheQueue) {
  const CommandRun run = Shell(kKvrend + " ppd");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string& ppd = run.out;
  // Each expected line is searched with its trailing newline, so a line with extra text after the
  // expected value does not count as a match.
  for (const char* line : {
           "*cupsFilter2: \"application/vnd.cups-postscript application/vnd.kvrend-job 0 "
           "kvrend-cups-filter\"",
           "*cupsManualCopies: True",
           "*DefaultPageSize: A4",
           "*PageSize A4/A4: \"<</PageSize[595.28 841.89]/ImagingBBox null>>setpagedevice\"",
           "*PaperDimension Letter/Letter: \"612 792\"",
           "*ImageableArea B5JIS/B5 (JIS): \"0 0 515.91 728.5\"",
           "*DefaultDuplex: DuplexNoTumble",
           "*MediaType Glossy/Glossy: \"\"",
           "*KVMediaTypeCode Heavy: \"258\"",
           "*OpenUI *KVJobStorage/Job Storage: PickOne",
           "*KVJobStorage Private/Private Job (PIN): \"\"",
           "*ParamCustomKVJobName Text/Stored Job Name: 1 string 1 16",
           "*OpenUI *KVPagesWatermarked/Watermark Pages: Boolean",
           "*InputSlot Manual/Manual Feed: \"\"",
       })
    EXPECT_NE(ppd.find(std::string(line) + "\n"), std::string::npos) << line;
  // Finishing only where the queue has it.
  EXPECT_EQ(ppd.find("KVStaple"), std::string::npos);
  const CommandRun finisher = Shell(kKvrend + " ppd --machine " + FinisherMachine());
  EXPECT_NE(finisher.out.find("*OpenUI *KVStaple/Stapling: PickOne\n"), std::string::npos);
  EXPECT_NE(finisher.out.find("*KVPunch 2H-Left-LE/Two Holes, Left: \"\"\n"), std::string::npos);
  // An unknown flag must exit with 2, while a machine file that does not exist must exit with 1.
  EXPECT_EQ(Shell(kKvrend + " ppd --bogus").status, 2);
  EXPECT_EQ(Shell(kKvrend + " ppd --machine " + TempPath("missing.json")).status, 1);
}

// Each generated option, as a print dialog or lpadmin passes it, reaches the job stream.
TEST(PpdFile, OptionsReachTheJob) {
  const std::string ppd = TempPath("options.ppd");
  ASSERT_EQ(Shell(kKvrend + " ppd --machine " + FinisherMachine() + " -o " + ppd).status, 0);
  const std::string doc = TempPath("doc.ps");
  std::ofstream(doc) << "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\nshowpage\n%%EOF\n";
  struct Case {
    std::string options, expected;
  };
  // Each case pairs the option string from CUPS's fifth argument with text that must appear in the
  // output. Custom.Budget and {Text=ann} are the two CUPS forms of a custom value.
  const Case cases[] = {
      {"KVJobStorage=Proof", "@PJL SET HOLD=PROOF\n"},
      {"KVJobStorage=Proof KVJobName=Custom.Budget", "@PJL SET JOBNAME=\"Budget\"\n"},
      {"KVJobStorage=Proof KVJobUserName={Text=ann}", "@PJL SET USERNAME=\"ann\"\n"},
      {"KVStaple=1rightAngled", "/StapleDetails<< /Type 8 /Portrait true>>"},
      {"Duplex=DuplexTumble", "<</Duplex true /Tumble true>>"},
      {"PageSize=Legal", "<</PageSize [612 1008]>>"},
  };
  for (const Case& c : cases) {
    // The arguments follow a CUPS filter's layout (job id, user, title, copies, options), and the
    // document is fed on stdin. PPD points at the generated file, CUPS_SERVERBIN is set empty, and
    // KVREND_PLUGIN names the built library.
    const ProgramRun run = RunProgram(
        {kKvrend, "1", "alice", "t", "1", c.options},
        {{"PPD", ppd}, {"CUPS_SERVERBIN", ""}, {"KVREND_PLUGIN", BinPath("/libkvrend01.so")}}, doc,
        TempPath("run"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.options;
    // Stderr must hold no WARNING, so every option in the case is taken without complaint.
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << c.options << ": " << run.err;
  }
}

}  // namespace
