// The simulated machine's pipes and child processes. Pipe ends are real descriptors, so that a
// real program started for a Windows path reads its standard input from them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/host_process.h"
#include "platform/wide_text.h"
#include "platform/win_types.h"

namespace sim {

struct PipeEnd {
  HostPipeEnd end = kNoPipeEnd;
  bool inheritable = false;
};

// One CreateProcessW call as the machine saw it.
struct Launch {
  std::u16string applicationName;
  std::u16string commandLine;
  std::vector<std::string> argv;         // what the real program got
  std::vector<std::string> environment;  // "name=value", UTF-8
  std::u16string currentDirectory;
  bool started = false;
  DWORD error = 0;
  std::uint32_t pid = 0;
};

struct ProcessState {
  // Windows program path (without case) to the real program that stands in for it.
  std::map<std::u16string, std::string, platform::CaseInsensitiveLess> programs;
  std::u16string currentDirectory = u"C:\\Windows\\System32";
  std::map<HANDLE, PipeEnd> pipes;
  std::map<HANDLE, std::uint32_t> processHandles;  // process and thread handles
  // Process and thread handles the system gave (the real process backend), closed with them.
  std::set<HANDLE> systemHandles;
  std::vector<Launch> launches;
  std::vector<HostChild> children;  // not yet waited for
  ULONG_PTR nextHandle = 0xA000;
};

// Closes a pipe end or a process or thread handle; false when it is none.
bool CloseProcessHandle(HANDLE handle);
// Waits up to timeoutMs for every child started so far; false when one is still running.
bool WaitForChildren(int timeoutMs);
// Closes every open pipe end and forgets the handles (the machine's reset).
void DropProcessHandles(ProcessState& state);

}  // namespace sim
