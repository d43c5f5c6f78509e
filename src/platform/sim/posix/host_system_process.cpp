// POSIX hosts have no process backend of the platform's own: processes stay simulated.
#include "platform/sim/host_system_process.h"

namespace sim {

bool HostMakeSystemPipe(HostPipeEnd*, HostPipeEnd*, bool) {
  return false;
}
bool HostSetInheritable(HostPipeEnd, bool) {
  return false;
}
std::uint32_t HostCreateProcess(const HostProcessStart&, HostProcess*) {
  return 50;  // ERROR_NOT_SUPPORTED
}
void HostCloseSystemHandle(std::intptr_t) {}

}  // namespace sim
