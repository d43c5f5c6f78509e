// A thread that waits for the ending signals and cleans up before the process ends by them.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/interrupts.h"
#include "platform/sim/machine.h"

namespace platform {

namespace {

std::mutex g_mutex;
// The waiting thread; never destroyed, so a process that ends without stopping it is not ended
// by a joinable thread's destructor.
std::thread* g_waiter = nullptr;
std::atomic<bool> g_stopping{false};
// Sent to the waiter only to end it at a normal end, so no extra thread outlives main (leak
// checkers stop every thread at exit).
constexpr int kStopSignal = SIGUSR2;
std::vector<std::string>& Registered() {
  static std::vector<std::string> paths;
  return paths;
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, kStopSignal);
  return set;
}

[[noreturn]] void CleanUpAndEnd(int signal) {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    for (const auto& path : Registered()) unlink(path.c_str());
  }
  sim::machine().RemoveFileRootOnSignal();
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void EndCleanlyOnSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  g_waiter = new std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (signal != kStopSignal) CleanUpAndEnd(signal);
      if (g_stopping) return;
    }
  });
}

void StopEndingCleanlyOnSignals() {
  if (!g_waiter) return;
  g_stopping = true;
  pthread_kill(g_waiter->native_handle(), kStopSignal);
  g_waiter->join();
  delete g_waiter;
  g_waiter = nullptr;
}

void RemoveIfInterrupted(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(g_mutex);
  Registered().push_back(hostPath);
}

void KeepIfInterrupted(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(g_mutex);
  auto& paths = Registered();
  paths.erase(std::remove(paths.begin(), paths.end(), hostPath), paths.end());
}

}  // namespace platform
