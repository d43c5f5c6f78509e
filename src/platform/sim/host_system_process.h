// The host's own pipes and process creation, for the machine's real process backend: the
// handles are the system's, the command line and environment block go to the system as the
// caller gave them. Implemented in sim/win32/; POSIX hosts have none (every call fails).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/host_process.h"

namespace sim {

// A pipe whose ends a child inherits when `inheritable` says so (and it is let inherit).
bool HostMakeSystemPipe(HostPipeEnd* readEnd, HostPipeEnd* writeEnd, bool inheritable);
bool HostSetInheritable(HostPipeEnd end, bool inheritable);

struct HostProcessStart {
  std::string program;         // the host path of the program
  std::u16string commandLine;  // as the caller gave it
  // The environment block as given, with its terminators (UTF-16 code units as bytes when
  // `unicodeEnvironment`).
  std::vector<std::uint8_t> environment;
  bool unicodeEnvironment = true;
  std::string folder;  // host path of the current folder
  bool inheritHandles = false;
  bool useStandardHandles = false;
  HostPipeEnd standard[3] = {kNoPipeEnd, kNoPipeEnd, kNoPipeEnd};
  // The machine's inheritable handles: with inheritance, the child gets these and no other.
  std::vector<HostPipeEnd> inheritable;
};

struct HostProcess {
  HostChild child;  // a handle of its own, for waiting
  std::intptr_t process = 0;
  std::intptr_t thread = 0;
  std::uint32_t threadId = 0;
};

// 0, or the system's error code.
std::uint32_t HostCreateProcess(const HostProcessStart& start, HostProcess* started);
void HostCloseSystemHandle(std::intptr_t handle);

}  // namespace sim
