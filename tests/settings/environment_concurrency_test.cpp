// Eight threads asking for every stored fact at once: each is worked out once, and all agree.
// Also built into the ThreadSanitizer test program.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "settings/environment.h"
#include "support/sim_fixture.h"

namespace {

using EnvironmentConcurrencyTest = SimTest;

struct Seen {
  int versionClass = -1;
  const WCHAR* domain = nullptr;
  const kv::CTandorAppFlags* facts = nullptr;
  int spooler = -1, isolationHost = -1;
  bool ica = false;
};

TEST_F(EnvironmentConcurrencyTest, EightThreadsGetFactsWorkedOutOnce) {
  sim::machine().SetVersion({6, 3, 9600, 1});
  sim::machine().SetEnvironmentVariable(u"SESSIONNAME", u"ICA-tcp#1");
  constexpr int kThreads = 8;
  std::vector<Seen> seen(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      kv::Environment& env = kv::TheEnvironment();
      start.arrive_and_wait();
      // Half the threads start from the process answers, half from the domain.
      if (i % 2) seen[i].spooler = env.IsSpoolerProcess();
      seen[i].domain = env.GetAccountDomain();
      seen[i].versionClass = env.GetPlatformVersionClass();
      seen[i].facts = env.GetAppFlags();
      seen[i].spooler = env.IsSpoolerProcess();
      seen[i].isolationHost = env.IsPrintIsolationHostProcess();
      seen[i].ica = env.IsIcaSession();
    });
  }
  for (auto& t : threads) t.join();

  for (const auto& s : seen) {
    EXPECT_EQ(s.versionClass, 4);
    ASSERT_NE(s.domain, nullptr);
    EXPECT_EQ(s.domain, seen[0].domain);
    EXPECT_EQ(std::u16string(s.domain), u"OFFICE");
    EXPECT_EQ(s.facts, seen[0].facts);
    EXPECT_EQ(s.spooler, 1);
    EXPECT_EQ(s.isolationHost, 0);
    EXPECT_TRUE(s.ica);
  }
  EXPECT_EQ(sim::machine().CallCount("GetVersionExW"), 1u);
  EXPECT_EQ(sim::machine().CallCount("OpenProcessToken"), 1u);
  EXPECT_EQ(sim::machine().CallCount("LookupAccountSidW"), 1u);
  EXPECT_EQ(sim::machine().CallCount("GetModuleFileNameW"), 1u);
}

}  // namespace
