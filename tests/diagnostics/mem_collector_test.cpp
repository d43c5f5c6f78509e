/*
 * Exercises VXMemCollector in each tracking mode, and the process-wide tracking pair, inside a
 * simulated machine whose debugger output, registry and temporary folder the tests read back. The
 * parameterized fixture resets the simulated debugger and takes the mode from the test parameter.
 * Each test builds a collector, allocates and releases through it, and then checks the debugger
 * text, the .mlk record and its .log companion, and registry values. Death and exit tests run in
 * child processes, so a guard-page fault, or the once-per-process choice of allocator pair from
 * the registry, never touches the parent.
 */
#include "diagnostics/mem_collector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/allocator.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sim/debugger_state.h"
#include "platform/sim/machine.h"
#include "platform/symbols.h"
#include "support/sim_fixture.h"
#include "support/test_paths.h"

// A template of a named namespace, which the debug information knows by its decorated name.
namespace mem_tracking_test {
// Being a template in a named namespace makes the leak report name it with its namespace and
// template argument. Noinline and the empty asm keep the allocation a call made from this frame,
// so the caller the tracker sees is this function.
template <int N>
[[gnu::noinline]] void* LeakARecord() {
  void* record = kv::Allocate(N, kv::AllocKind::Record);
  asm volatile("" ::: "memory");
  return record;
}
}  // namespace mem_tracking_test

namespace {

using kv::TrackingMode;

// Finds the module holding this code from the address of this very function, so the collector
// reports leaks against the test program's own module name.
HMODULE TestModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&TestModule),
                     &module);
  return module;
}

// The call whose address the leak report names.
__attribute__((noinline)) void* LeakSomething(kv::VXMemCollector* collector, size_t size) {
  uint32_t id = 0;
  // Passes its own return address as the caller, so the report names the line in the test body
  // that called this function; noinline keeps that address in the caller.
  void* p = collector->Allocate(size, 1, __builtin_return_address(0), &id);
  return p;
}

// Runs each test once per TrackingMode. SetUp clears the captured debugger output and detaches the
// simulated debugger, so breaks happen only in tests that attach it.
class MemCollectorTest : public SimTest, public ::testing::WithParamInterface<TrackingMode> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::Debugger().Clear();
    sim::Debugger().SetAttached(false);
    settings_.mode = GetParam();
  }
  void TearDown() override {
    sim::Debugger().SetAttached(false);
    SimTest::TearDown();
  }
  // Report files in the temporary folder.
  std::vector<std::string> ReportFiles() const {
    std::vector<std::string> found;
    // Scans the simulated machine's temporary folder on the host side. Any name containing .mlk is
    // taken, so the .mlk.log companion is found too, and sorting puts the record before its log.
    const std::string dir = platform::HostPath(sim::machine().TempDirectory());
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().string().find(".mlk") != std::string::npos) found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Only ProcessHeap adds no guard areas, so the other modes are the ones that detect overruns and
  // record a nonzero leading guard length.
  bool Guarded() const { return GetParam() != TrackingMode::ProcessHeap; }

  kv::TrackingSettings settings_;
};

TEST_P(MemCollectorTest, ALeakOfHundredBytesIsReportedInBothFilesAndTheDebuggerOutput) {
  kv::VXMemCollector collector(settings_, TestModule());
  void* kept = nullptr;
  int leakLine = 0;
  {
    // This block is released at once, so it takes id 1 and the leaked block takes id 2, which the
    // report and the record must both show.
    void* p = collector.Allocate(40, 0, nullptr, nullptr);
    collector.Release(&p, 0);
    EXPECT_EQ(p, nullptr);
    // The next line holds the call, and the report must give it as the leak's line.
    leakLine = __LINE__ + 1;
    kept = LeakSomething(&collector, 100);
    ASSERT_NE(kept, nullptr);
    // The user pointer stays 16-byte aligned in every mode, whatever guard sits in front of it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kept) % 16, 0u);
  }
  // Teardown writes the leak report to the debugger output and creates the report files checked
  // below.
  collector.Teardown();
  const std::string out = sim::Debugger().Output();
  EXPECT_NE(out.find(" Starting memory allocation tracking reporting "), std::string::npos);
  const std::string leak = "MemoryLeak module=\"" + ProgramFileName("kvrend_tests") +
                           "\" id=\"2\" size=\"100\" release=\"0\" function=\"";
#ifdef _WIN32
  // The host's debug help reads no DWARF 5 (what MinGW writes): the caller stays unnamed.
  EXPECT_NE(out.find(leak + "\" file=\"\" line=\"0\""), std::string::npos) << out;
  (void)leakLine;
#else
  // The caller is the test body, the line the one that called LeakSomething.
  EXPECT_NE(out.find(leak + "TestBody\" file=\""), std::string::npos) << out;
  EXPECT_NE(out.find("mem_collector_test.cpp\" line=\"" + std::to_string(leakLine) + "\""),
            std::string::npos)
      << out;
#endif
  EXPECT_NE(out.find("overrun=\"0\" underrun=\"0\"\r\n"), std::string::npos);
  EXPECT_NE(out.find("Total number of allocations tracked: 2\n"), std::string::npos);
  EXPECT_NE(out.find("Total leaked size: 100\n\r\n********** Memory was leaked **********\r\n"),
            std::string::npos);
  EXPECT_EQ(out.find("Clean System"), std::string::npos);

  const auto files = ReportFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].find("spoolsv.exe_" + ProgramFileName("kvrend_tests") + "_1848_"),
            std::string::npos)
      << files[0];
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".mlk");
  EXPECT_EQ(files[1], files[0] + ".log");
#ifndef _WIN32  // on Windows the machine folder's access list keeps it the owner's
  EXPECT_EQ(std::filesystem::status(files[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  // The record file holds exactly one block header, the leaked block's, and its fields must match
  // the report.
  const std::string record = Read(files[0]);
  ASSERT_EQ(record.size(), kv::kBlockHeaderSize);
  kv::MemBlockHeader h;
  std::memcpy(&h, record.data(), sizeof h);
  EXPECT_EQ(h.signature, 0xAA);
  EXPECT_EQ(h.id, 2u);
  EXPECT_EQ(h.size, 100u);
  EXPECT_EQ(h.kind, 1u);
  EXPECT_EQ(h.user, reinterpret_cast<uintptr_t>(kept));
  // The leading guard length is zero only in ProcessHeap mode.
  EXPECT_EQ(h.leadingGuardLength, Guarded() ? 384u : 0u);
  const std::string text = Read(files[1]);
  EXPECT_EQ(text.rfind("\r\n******* Leak Report *******\r\nMemoryLeak module=\"" +
                           ProgramFileName("kvrend_tests") + "\"",
                       0),
            0u)
      << text;
  // A teardown with a leak also stores a binary LeakedModule value under the current user's key.
  const auto stored = sim::machine().RegistryValueAt(
      HKEY_CURRENT_USER, u"Software\\Corvantis\\XPS-Drv", u"LeakedModule");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, REG_BINARY);

  // Released after the report: reported as such, then the files are closed.
  collector.Release(&kept, 1);
  EXPECT_EQ(kept, nullptr);
  // Only output written after the report is examined, by skipping the length captured before the
  // late release.
  const std::string late = sim::Debugger().Output().substr(out.size());
  EXPECT_NE(late.find(" Reporting releases after tear down of VXMemCollector Object "),
            std::string::npos);
  EXPECT_NE(late.find("id=\"2\" size=\"100\" release=\"1\""), std::string::npos) << late;
  EXPECT_NE(late.find(" Completed reporting of releases after tear down of VXMemCollector Object "),
            std::string::npos);
}

TEST_P(MemCollectorTest, ACleanRunReportsCleanAndLeavesNoFile) {
  kv::VXMemCollector collector(settings_, TestModule());
  void* a = collector.Allocate(1, 0, nullptr, nullptr);
  void* b = collector.Allocate(5000, 1, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  // Fills all 5000 bytes, showing that writing right up to the block's end is not reported.
  std::memset(b, 0x11, 5000);
  collector.Release(&b, 1);
  collector.Release(&a, 0);
  void* none = nullptr;
  collector.Release(&none, 0);  // a null release is a no-op
  collector.Teardown();
  const std::string out = sim::Debugger().Output();
  EXPECT_NE(out.find("Total number of allocations tracked: 2\n\r\n********** Clean System "
                     "**********\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("MemoryLeak"), std::string::npos);
  // With no leak, Teardown creates no report files at all.
  EXPECT_TRUE(ReportFiles().empty());
}

TEST_P(MemCollectorTest, TheFailSizeRefusesExactlyAtItsBoundAndWrappingSizesAreRefused) {
  settings_.failSize = 100;
  kv::VXMemCollector collector(settings_, TestModule());
  // A size equal to failSize is refused, just as zero is; 99 is the largest size accepted.
  EXPECT_EQ(collector.Allocate(100, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(collector.Allocate(0, 0, nullptr, nullptr), nullptr);
  void* p = collector.Allocate(99, 0, nullptr, nullptr);
  EXPECT_NE(p, nullptr);
  collector.Release(&p, 0);
  settings_.failSize = 0;
  kv::VXMemCollector unbounded(settings_, TestModule());
  // With failSize 0 there is no bound, yet a size near SIZE_MAX is still refused because adding
  // the tracking overhead would wrap, and no block is left live.
  EXPECT_EQ(unbounded.Allocate(SIZE_MAX - 8, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(unbounded.LiveBlocks(), 0u);
}

TEST_P(MemCollectorTest, OneByteOverrunsAndUnderrunsAreReportedWhenReleased) {
  // Attached, so each violation also raises a break that Breaks counts.
  sim::Debugger().SetAttached(true);
  kv::VXMemCollector collector(settings_, TestModule());
  struct Case {
    const char* name;
    long offset;  // from the start of a 24-byte block
    const char* flags;
  } const cases[] = {
      {"overrun", 24, "overrun=\"1\" underrun=\"0\""},
      {"underrun", -1, "overrun=\"0\" underrun=\"1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Debugger().Clear();
    auto* p = static_cast<BYTE*>(collector.Allocate(24, 1, nullptr, nullptr));
    ASSERT_NE(p, nullptr);
    // Writes one byte just past the end (offset 24) or just before the start (offset -1), into the
    // guard. In ProcessHeap mode nothing is written, since there is no guard to hit.
    if (Guarded()) p[c.offset] = 0;
    void* v = p;
    collector.Release(&v, 1);
    EXPECT_EQ(v, nullptr);
    const std::string out = sim::Debugger().Output();
    if (Guarded()) {
      EXPECT_NE(out.find("MemoryAccessViolation allocPtr=\"0x"), std::string::npos) << out;
      EXPECT_NE(out.find(c.flags), std::string::npos) << out;
      EXPECT_EQ(sim::Debugger().Breaks(), 1u);
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(sim::Debugger().Breaks(), 0u);
    }
  }
  EXPECT_EQ(collector.LiveBlocks(), 0u);
}

TEST_P(MemCollectorTest, AReleaseAsTheOtherKindIsReportedAndFreesNothing) {
  kv::VXMemCollector collector(settings_, TestModule());
  void* p = collector.Allocate(32, 0, nullptr, nullptr);
  void* copy = p;
  // Releasing a kind 0 block as kind 1 is reported, but it leaves both the pointer and the block
  // in place; the matching release afterwards frees it.
  collector.Release(&copy, 1);
  EXPECT_EQ(copy, p);
  EXPECT_EQ(collector.LiveBlocks(), 1u);
  EXPECT_NE(sim::Debugger().Output().find("MemoryAccessViolation"), std::string::npos);
  EXPECT_EQ(sim::Debugger().Breaks(), 0u);  // no debugger attached: no break
  collector.Release(&p, 0);
  EXPECT_EQ(collector.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, MemCollectorTest,
                         ::testing::Values(TrackingMode::ProcessHeap, TrackingMode::PageGuarded,
                                           TrackingMode::GuardedHeap,
                                           TrackingMode::GuardedCRuntime),
                         [](const auto& info) {
                           // Names each instance by the mode's numeric value, as ModeN for value
                           // N.
                           return "Mode" + std::to_string(static_cast<int>(info.param));
                         });

TEST(MemCollectorDeathTest, AnOverrunPastTheGuardPageEndsTheProcess) {
  kv::TrackingSettings settings;
  settings.mode = TrackingMode::PageGuarded;
  EXPECT_DEATH(
      {
        kv::VXMemCollector collector(settings, nullptr);
        auto* p = static_cast<volatile BYTE*>(collector.Allocate(100, 0, nullptr, nullptr));
        p[100] = 1;                          // inside the trailing guard: reported later
        p[100 + kv::kGuardLength + 16] = 1;  // the inaccessible page
      },
      "");
}

// The process's own pair is chosen once, by the registry: each mode in a fresh process. This
// program links the plug-in's code instead of loading the library, so it tracks only when it
// asks; without asking it stays untracked whatever the registry says.
TEST(MemTrackingProcessTest, ThePairIsChosenOnceFromTheRegistry) {
  // The threadsafe style re-runs the test binary for each child, so each child starts with no pair
  // chosen yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each registry value is tried with and without TrackThisProgramToo; tracking is expected only
  // when asked and the value is nonzero.
  for (DWORD mode : {0u, 1u, 3u, 7u}) {
    for (const bool asked : {true, false}) {
      SCOPED_TRACE(std::to_string(mode) + (asked ? ", asked" : ", not asked"));
      EXPECT_EXIT(
          {
            sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvantis\\VXProfiler",
                                            u"TrackMemoryAllocation", REG_DWORD,
                                            sim::DwordBytes(mode));
            if (asked) kv::TrackThisProgramToo();
            void* p = kv::Allocate(100, kv::AllocKind::Record);
            const bool tracked = kv::MemoryTrackingActive();
            kv::Release(&p, kv::AllocKind::Record);
            std::_Exit(p == nullptr && tracked == (asked && mode != 0) ? 0 : 1);
          },
          ::testing::ExitedWithCode(0), "");
    }
  }
}

// Blocks left live at the end: the report names the caller's function undecorated, and for an
// object the caller's own file and line rather than the helper's.
[[gnu::noinline]] int* LeakAnObject(int* line, bool allocate = true) {
  *line = __LINE__ + 1;
  // With allocate false only the line is recorded, which lets the parent learn the expected line
  // without creating a block.
  int* object = allocate ? kv::NewObject<int>(7) : nullptr;
  asm volatile("" ::: "memory");  // the call stays a call, not a jump
  return object;
}

// Copies everything the simulated debugger received to stderr, where EXPECT_EXIT matches it
// against the pattern.
void PrintDebuggerOutput() {
  const std::string out = sim::Debugger().Output();
  std::fwrite(out.data(), 1, out.size(), stderr);
  // Whatever was not undecorated would show here.
  if (out.find("function=\"_Z") != std::string::npos) std::fputs("decorated name\n", stderr);
}

TEST(MemTrackingProcessTest, ALeakNamesItsCaller) {
#ifdef _WIN32
  GTEST_SKIP() << "names callers from debug information the Windows host's debug help cannot read";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int objectLine = 0;
  // Called in the parent only to learn the allocation line; the leaking object itself is created
  // inside the child.
  LeakAnObject(&objectLine, false);  // the line only: the pair is chosen in the child
  // The pattern requires the object leak and then the record leak, each with its undecorated
  // function and this file, followed by the closing leaked banner.
  EXPECT_EXIT(
      {
        // Registered before the tracker's own end-of-program report, so printed after it.
        std::atexit(PrintDebuggerOutput);
        sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvantis\\VXProfiler",
                                        u"TrackMemoryAllocation", REG_DWORD, sim::DwordBytes(3));
        kv::TrackThisProgramToo();
        int line = 0;
        const bool leaked = LeakAnObject(&line) && mem_tracking_test::LeakARecord<24>();
        std::exit(leaked ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "MemoryLeak module=\"kvrend_tests\" id=\"[0-9]+\" size=\"4\" release=\"0\" "
      "function=\"int\\* [{(]anonymous[ a-z]*[})]::LeakAnObject\\(int\\*, bool\\)\" "
      "file=\"[^\"]*mem_collector_test.cpp\" line=\"" +
          std::to_string(objectLine) +
          "\".*"
          "MemoryLeak module=\"kvrend_tests\" id=\"[0-9]+\" size=\"24\" release=\"0\" "
          "function=\"void\\* mem_tracking_test::LeakARecord<24>\\(\\)\" "
          "file=\"[^\"]*mem_collector_test.cpp\" line=\"[0-9]+\".*"
          "Memory was leaked[^~]*$");
}

}  // namespace
