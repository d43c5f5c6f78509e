// Writes the simulated machine as it stands, in the form `kvrend machine show` prints, so
// what a job left in the registry, printer data and files can be looked at.
#pragma once

#include <string>

#include "host/describe/machine_description.h"

namespace host {

// "-" is standard output. False with *error when the file cannot be written.
bool WriteMachineDescription(const MachineSetup& setup, const std::string& path,
                             std::string* error);

}  // namespace host
