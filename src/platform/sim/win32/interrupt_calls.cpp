// Ending the command cleanly on Ctrl+C, Ctrl+Break and a closed console: the host calls the
// handler on a thread of its own, which removes the registered outputs and the machine's folder
// before the process ends.
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/sim/machine_signal.h"
#include "platform/sim/win32/host_text.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::vector<std::string>& Registered() {
  static std::vector<std::string> paths;
  return paths;
}

void RemoveEverything() {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Latest first, so a folder registered before its files is empty when its turn comes.
    const auto& paths = Registered();
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
      const std::wstring wide = sim::WideFromUtf8(*path);
      if (!DeleteFileW(wide.c_str())) RemoveDirectoryW(wide.c_str());
    }
  }
  sim::RemoveMachineFolderOnSignal();
}

BOOL WINAPI OnEnding(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  RemoveEverything();
  // As the POSIX build ends by SIGINT: 128 + 2.
  ExitProcess(130);
  return TRUE;
}

}  // namespace

void EndCleanlyOnSignals() {
  SetConsoleCtrlHandler(OnEnding, TRUE);
}

void StopEndingCleanlyOnSignals() {
  SetConsoleCtrlHandler(OnEnding, FALSE);
}

void EndWithCommand(int) {
  // A console's Ctrl+C reaches every process attached to it, the child too.
}

void EndNow(int status) {
  RemoveEverything();
  ExitProcess(static_cast<UINT>(status));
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
