// Real pipes and child processes on the host, for the machine's CreatePipe and CreateProcessW.
// Implemented once per host system (sim/posix/, sim/win32/).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// One end of a host pipe (a descriptor or a handle); -1 for none.
using HostPipeEnd = std::intptr_t;
inline constexpr HostPipeEnd kNoPipeEnd = -1;

// A pipe whose ends no child inherits unless it is given to it.
bool HostMakePipe(HostPipeEnd* readEnd, HostPipeEnd* writeEnd);
void HostClosePipeEnd(HostPipeEnd end);

struct HostChild {
  std::intptr_t handle = -1;  // what HostChildEnded waits on
  std::uint32_t id = 0;       // the host's process id
};

// Starts `program` with exactly the pipe ends given, each in its slot (0..2 are the standard
// streams; a standard stream not given reads or writes nothing), the environment as
// "name=value" strings (UTF-8) and `folder` (a host path) as its current folder. False when the
// program cannot be started.
bool HostStartChild(const std::string& program, const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, const std::string& folder,
                    const std::vector<std::pair<HostPipeEnd, int>>& ends, HostChild* child);
// Whether the child has ended; an ended child is forgotten by the host.
bool HostChildEnded(const HostChild& child);

}  // namespace sim
