// POSIX hosts have none of the platform's own facilities: every one is simulated.
#include "platform/sim/backend_choice.h"

namespace sim {

bool HostHasRealBackend(Facility) {
  return false;
}

}  // namespace sim
