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
#include "platform/sim/machine_signal.h"

namespace platform {

namespace {

std::mutex g_mutex;
// The waiting thread; never destroyed, so a process that ends without stopping it is not ended
// by a joinable thread's destructor.
std::thread* g_waiter = nullptr;
std::atomic<bool> g_stopping{false};
// Sent to the waiter to end it at a normal end, so no extra thread outlives main (leak checkers
// stop every thread at exit); from anyone else it ends the process like the others.
constexpr int kStopSignal = SIGUSR2;
// Every signal that would end the process and can be caught. SIGPIPE and SIGXFSZ raised by a
// write stay pending on the writing thread, so the write fails (EPIPE, EFBIG) and the command
// reports it; sent by someone else they end the command after the clean-up.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXFSZ, SIGPIPE};
std::vector<std::string>& Registered() {
  static std::vector<std::string> paths;
  return paths;
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// A program the command runs and waits for, ended with it.
std::atomic<int> g_child{0};

void RemoveEverything() {
  if (const int child = g_child.load(); child > 0) kill(child, SIGTERM);
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Latest first, so a folder registered before its files is empty when its turn comes.
    const auto& paths = Registered();
    for (auto path = paths.rbegin(); path != paths.rend(); ++path)
      if (unlink(path->c_str()) != 0) rmdir(path->c_str());
  }
  sim::machine().RemoveFileRootOnSignal();
}

[[noreturn]] void CleanUpAndEnd(int signal) {
  RemoveEverything();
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
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  g_waiter = new std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (g_stopping) return;
      CleanUpAndEnd(signal);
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

void EndWithCommand(int processId) {
  g_child = processId;
}

void EndNow(int status) {
  RemoveEverything();
  _exit(status);
}

bool RemoveMachineFolder(std::string* error) {
  return sim::RemoveMachineFolder(error);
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
