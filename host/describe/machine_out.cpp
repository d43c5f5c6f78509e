/*
 * Gives the description as JSON text, indented by two spaces and ending in a newline.
 */
#include "host/describe/machine_out.h"

namespace host {

std::string MachineDescriptionText(const MachineSetup& setup) {
  return DescribeMachine(setup).dump(2) + "\n";
}

}  // namespace host
