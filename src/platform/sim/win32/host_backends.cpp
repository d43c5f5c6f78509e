// The facilities this host implements itself, faithfully enough to stand for the machine's.
#include "platform/sim/backend_choice.h"

namespace sim {

bool HostHasRealBackend(Facility facility) {
  switch (facility) {
    case Facility::Registry:
    case Facility::Files:
    case Facility::Processes:
    case Facility::Modules:
    case Facility::Com:
    case Facility::Locale:
    case Facility::Time:
      return true;
    default:
      return false;
  }
}

}  // namespace sim
