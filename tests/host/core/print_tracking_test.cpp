// A whole job with memory tracking switched on in the machine description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

TEST(PrintTracking, AWholeJobWithTrackingOnReportsCleanOnTheDebuggerOutput) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  machine["registry"].push_back({{"hive", "HKEY_LOCAL_MACHINE"},
                                 {"key", "SOFTWARE\\Corvantis\\VXProfiler"},
                                 {"name", "TrackMemoryAllocation"},
                                 {"type", "REG_DWORD"},
                                 {"data", 3}});
  const std::string base = UniqueTempPath("track");
  std::ofstream(base + ".json") << machine.dump();
  const CommandRun run =
      Kvrend("print --machine " + base + ".json --debug-output -o " + base + ".prn");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" Starting memory allocation tracking reporting "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Current Module Name: "), std::string::npos);
  EXPECT_NE(run.out.find("\r\n********** Clean System **********\r\n"), std::string::npos);
  EXPECT_EQ(run.out.find("MemoryLeak"), std::string::npos);

  // Without the option nothing of it is shown; without tracking nothing is written.
  const CommandRun quiet = Kvrend("print --machine " + base + ".json -o " + base + ".prn");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("Clean System"), std::string::npos);
  const CommandRun untracked = Kvrend("print --debug-output -o " + base + ".prn");
  EXPECT_EQ(untracked.status, 0);
  EXPECT_EQ(untracked.out.find("memory allocation tracking"), std::string::npos);
}

}  // namespace

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The default machine with tracking at `level`, written to a file of its own.
std::string TrackedMachine(int level, const std::string& name, bool preview = false) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  // A preview program that cannot start: the preview log is created and lives until unload.
  if (preview)
    machine["queue"]["printerData"].push_back({{"key", "PrinterDriverData"},
                                               {"name", "VXPrintProof"},
                                               {"type", "REG_DWORD"},
                                               {"data", 1}});
  machine["registry"].push_back({{"hive", "HKEY_LOCAL_MACHINE"},
                                 {"key", "SOFTWARE\\Corvantis\\VXProfiler"},
                                 {"name", "TrackMemoryAllocation"},
                                 {"type", "REG_DWORD"},
                                 {"data", level}});
  const std::string path = UniqueTempPath("track_" + name + std::to_string(level) + ".json");
  std::ofstream(path) << machine.dump();
  return path;
}

std::string Spool() {
  return UniqueTempPath("track.prn");
}

// The number after "Total number of allocations tracked: ", or -1.
long TrackedCount(const std::string& out) {
  const std::string key = "Total number of allocations tracked: ";
  const size_t at = out.find(key);
  return at == std::string::npos ? -1 : std::atol(out.c_str() + at + key.size());
}

std::string WatermarkJob30Pages() {
  const std::string path = UniqueTempPath("track_wm.json");
  std::ofstream(path) << R"({"datatype": "EMF", "pageCount": 30, "pages": [{"lines": ["Body"]}],
    "private": {"watermarkEnabled": 1, "watermarkText": "DRAFT"}})";
  return path;
}

// Every example job, and a watermark job of thirty pages, at each tracking level: the plug-in's
// one report is clean, written after the module's process-lifetime objects gave their blocks
// back; the command's own copy of the code writes none.
TEST(PrintTracking, EveryExampleJobReportsCleanAtEveryLevel) {
  std::vector<std::string> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(SourcePath("/examples")))
    if (entry.path().filename().string().rfind("job-", 0) == 0) jobs.push_back(entry.path());
  ASSERT_GE(jobs.size(), 4u);
  jobs.push_back(WatermarkJob30Pages());
  for (const int level : {1, 2, 3, 4}) {
    for (const bool preview : {false, true}) {
      const std::string machine = TrackedMachine(level, preview ? "preview" : "examples", preview);
      for (const auto& job : jobs) {
        if (preview && job != jobs.front()) continue;
        SCOPED_TRACE(job + " at level " + std::to_string(level) + (preview ? ", preview" : ""));
        const CommandRun run = Kvrend("print --machine " + machine + " --job " + job +
                                      " --debug-output -o " + Spool());
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(Count(run.out, " Starting memory allocation tracking reporting "), 1u) << run.out;
        EXPECT_NE(run.out.find("Current Module Name: "), std::string::npos);
        EXPECT_NE(run.out.find("libkvrend01.so\r\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\\kvrend\r\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\r\n********** Clean System **********\r\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("MemoryLeak"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("releases after tear down"), std::string::npos) << run.out;
        EXPECT_GT(TrackedCount(run.out), 0);
      }
    }
  }
}

// Every allocation of the plug-in module goes through the hook: a counter preloaded into the
// process sees the module call the process's operator new not once, and call malloc exactly
// once per tracked block (the C-runtime level takes each block with one malloc).
TEST(PrintTracking, EveryAllocationOfTheModuleIsTracked) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer runtime must come first in the process; no preloaded counter";
#else
  const std::string machine = TrackedMachine(4, "count");
  for (const std::string& job : {SourcePath("/examples/job-default.json"),
                                 SourcePath("/examples/job-stored.json"), WatermarkJob30Pages()}) {
    SCOPED_TRACE(job);
    const CommandRun run =
        Shell("KVCOUNT_MODULE=libkvrend01.so LD_PRELOAD=" + BinPath("/libkvalloc_counter.so") +
              " " + BinPath("/kvrend") + " print --machine " + machine + " --job " + job +
              " --debug-output -o " + Spool());
    ASSERT_EQ(run.status, 0) << run.out;
    const long tracked = TrackedCount(run.out);
    ASSERT_GT(tracked, 0) << run.out;
    EXPECT_NE(
        run.out.find("kvalloc_counter: malloc " + std::to_string(tracked) + ", operator new 0\n"),
        std::string::npos)
        << run.out;
  }
#endif
}

}  // namespace
