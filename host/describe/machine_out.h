// The simulated machine as it stands, in the form `kvrend machine show` prints, so what a job
// left in the registry, printer data and files can be looked at.
#pragma once

#include <string>

#include "host/describe/machine_description.h"

namespace host {

std::string MachineDescriptionText(const MachineSetup& setup);

}  // namespace host
