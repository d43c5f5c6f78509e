// Stored jobs printed through the plug-in in the reference core: the job storage block of the
// PJL header as the spooler receives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

// Prefixes "store_" to the temporary names.
std::string TempPath(const std::string& name) {
  return UniqueTempPath("store_" + name);
}

// The PJL header the spooler received for a job description (on a machine description).
std::string HeaderOf(const std::string& job, const std::string& machine = "") {
  // Writes the job, and the machine if given, to files and runs print. It reads the spool back and
  // keeps only what comes before the first "%!PS-Adobe-3.0". If that marker is absent, find
  // returns npos and substr keeps the whole file.
  const std::string jobFile = TempPath("job.json");
  const std::string out = TempPath("job.prn");
  std::ofstream(jobFile, std::ios::binary) << job;
  std::string args = "print --job " + jobFile + " -o " + out;
  // An empty machine passes no --machine, so kvrend uses its default machine.
  if (!machine.empty()) {
    const std::string machineFile = TempPath("machine.json");
    std::ofstream(machineFile, std::ios::binary) << machine;
    args += " --machine " + machineFile;
  }
  const CommandRun run = Kvrend(args);
  EXPECT_EQ(run.status, 0) << run.out;
  std::ifstream in(out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  // The header comment "%%!PS-Adobe-3.0" also contains this marker, so the cut falls there too.
  return s.substr(0, s.find("%!PS-Adobe-3.0"));
}

// Counts matches that may overlap, because each search resumes one past the last match's start;
// for example, "aa" in "aaa" counts 2.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A one-page job with the given private fields and driver features; the names are typed in.
std::string Job(const std::string& privateFields, const std::string& features = "") {
  // The user JDOE and the typed job name Payroll are fixed. privateFields follows a trailing
  // comma, so it must not be empty. The features object appears only when features are given.
  return R"({"document": "Payroll March.xlsx", "pages": [{"lines": ["Payroll"]}],
    "private": {"jobUserName": "JDOE", "jobName": "Payroll", "jobNameIsCustom": 1, )" +
         privateFields + "}" + (features.empty() ? "" : ", \"features\": {" + features + "}") + "}";
}

// The name lines that every storing case expects after its hold lines.
const std::string kNames = "@PJL SET USERNAME=\"JDOE\"\n@PJL SET JOBNAME=\"Payroll\"\n";

// times is how often the block appears: 1 for cases ending with a DUPLICATEJOB line, and 2 for
// blocks written twice in a row.
TEST(JobStoragePrint, OneJobPerKindAndProductClass) {
  const struct {
    const char* what;
    std::string job;
    std::string block;
    size_t times;
  } cases[] = {
      {"private with PIN, device resolves duplicates",
       Job(R"("jobStorageMode": 2, "jobPinRequired": 1, "jobPin": 42,
              "deviceDuplicateNames": 1, "duplicateJobHandling": 1)"),
       "@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"0042\"\n" + kNames +
           "@PJL SET DUPLICATEJOB = APPEND\n",
       1},
      {"private, PIN not known yet",
       Job(R"("jobStorageMode": 2, "jobPinRequired": 1, "jobPin": -1)"),
       "@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"-001\"\n" + kNames, 2},
      {"private on a multifunction device",
       Job(R"("jobStorageMode": 2, "jobPinRequired": 1, "jobPin": -1)",
           R"("ProductClass": "VXMFD")"),
       "@PJL COMMENT CANPJL SET USERNAME=\"JDOE\"\n@PJL COMMENT CANPJL SET DOCNAME=\"Payroll\"\n"
       "@PJL COMMENT CANPJL SET SECUREPASSWD=-001\n" +
           kNames,
       2},
      {"private on the second multifunction class",
       Job(R"("jobStorageMode": 2, "jobPinRequired": 1, "jobPin": 815)",
           R"("ProductClass": "CanonMFD")"),
       "@PJL COMMENT CANPJL SET USERNAME=\"JDOE\"\n@PJL COMMENT CANPJL SET DOCNAME=\"Payroll\"\n"
       "@PJL COMMENT CANPJL SET SECUREPASSWD=0815\n" +
           kNames,
       2},
      {"proof and hold", Job(R"("jobStorageMode": 1)"), "@PJL SET HOLD=PROOF\n" + kNames, 2},
      {"quick copy, replacing duplicates",
       Job(R"("jobStorageMode": 3, "deviceDuplicateNames": 1, "duplicateJobHandling": 1,
              "duplicateJobAppend": 0)"),
       "@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PUBLIC\n" + kNames +
           "@PJL SET DUPLICATEJOB = REPLACE\n",
       1},
      {"stored with PIN", Job(R"("jobStorageMode": 4, "jobPinRequired": 1, "jobPin": 7)"),
       "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"0007\"\n" + kNames, 2},
      {"disk job mode off: the quick copy is dropped",
       Job(R"("jobStorageMode": 3, "jobStorageCheck": 1, "diskJobModes": [1, 1, 1, 1, 0])"),
       "@PJL SET HOLD=OFF\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string header = HeaderOf(c.job);
    EXPECT_EQ(Count(header, c.block), c.times) << header;
    if (c.times == 2) {
      EXPECT_NE(header.find(c.block + c.block), std::string::npos) << "one block after the other";
    }
    // No HOLD lines outside the blocks are allowed. The PIN case's block has three matches (HOLD=,
    // HOLDTYPE, HOLDKEY) and appears once, so the header needs exactly 3. The multifunction blocks
    // hold none, so their headers must hold none.
    EXPECT_EQ(Count(header, "@PJL SET HOLD"), c.times * Count(c.block, "@PJL SET HOLD"));
  }
}

// Storage is asked for, but installed memory is too small, has no number, or retention is not
// installed; then neither the hold lines nor the job name are written.
TEST(JobStoragePrint, NoStorageLinesWithoutMemoryOrRetention) {
  const struct {
    const char* what;
    std::string job;
  } cases[] = {
      {"installed memory too small",
       Job(R"("jobStorageMode": 1, "requiredMemory": 1024)", R"("InstalledMemory": "512MB")")},
      {"memory option of two letters only",
       Job(R"("jobStorageMode": 1, "requiredMemory": 1)", R"("InstalledMemory": "MB")")},
      {"no job retention", Job(R"("jobStorageMode": 1)", R"("JobRetention": "NotInstalled")")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string header = HeaderOf(c.job);
    EXPECT_EQ(header.find("HOLD"), std::string::npos) << header;
    EXPECT_EQ(header.find("JOBNAME"), std::string::npos) << header;
  }
}

// The default machine with one more printer-data value of the queue.
std::string MachineWithPrinterData(const nlohmann::json& entry) {
  // Loads the default queue, appends the entry to queue.printerData and returns the result as JSON
  // text for HeaderOf's machine argument.
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  machine["queue"]["printerData"].push_back(entry);
  return machine.dump();
}

// QuilDisableJobRetention 1 removes the proof-and-hold line; 0 keeps it.
TEST(JobStoragePrint, RetentionDisabledByTheQueue) {
  const std::string job = Job(R"("jobStorageMode": 1)");
  const struct {
    unsigned disable;
    bool stored;
  } cases[] = {{1, false}, {0, true}};
  for (const auto& c : cases) {
    const std::string header =
        HeaderOf(job, MachineWithPrinterData({{"key", "PrinterDriverData"},
                                              {"name", "QuilDisableJobRetention"},
                                              {"type", "REG_DWORD"},
                                              {"data", c.disable}}));
    EXPECT_EQ(header.find("@PJL SET HOLD=PROOF\n") != std::string::npos, c.stored) << header;
  }
}

// The quote and newline in a typed name each become "~". So "JD\"\n@PJL RESET" stays one quoted
// value, and no line can start with @PJL RESET.
TEST(JobStoragePrint, TypedNamesCannotLeaveTheirQuotes) {
  const std::string header = HeaderOf(
      R"({"pages": [{"lines": ["x"]}], "private": {"jobStorageMode": 1,
          "jobUserName": "JD\"\n@PJL RESET", "jobName": "A\"B", "jobNameIsCustom": 1,
          "deviceDuplicateNames": 1}})");
  EXPECT_NE(header.find("@PJL SET USERNAME=\"JD~~@PJL RESET\"\n@PJL SET JOBNAME=\"A~B\"\n"),
            std::string::npos)
      << header;
  EXPECT_EQ(Count(header, "\n@PJL RESET"), 0u);
}

}  // namespace
