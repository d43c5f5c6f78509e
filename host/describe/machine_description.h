// Machine descriptions: a JSON document that sets up the simulated machine (the queue and its
// printer data, the user, the process, the registry, files) and the driver feature options
// the reference core answers with. Loading replaces the machine's state; describing reads the
// machine back into the same format, so descriptions round-trip.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What a description sets up outside the machine.
struct MachineSetup {
  std::map<std::string, std::string> features;  // driver feature -> selected option
  // What the description holds that is taken but worth a word (a key given twice).
  std::vector<std::string> warnings;
};

// The compiled-in description (the same text as examples/queue-default.json).
std::string_view DefaultMachineDescription();

// Resets the machine and loads the description into it. False with *error naming the JSON
// path that is wrong ("$.queue.attributes: expected an unsigned 32-bit number").
bool LoadMachineDescription(std::string_view text, MachineSetup* setup, std::string* error);
// The same from a file; an empty path loads the compiled-in default.
bool LoadMachineDescriptionFile(const std::string& path, MachineSetup* setup, std::string* error);

// The machine's current state, and the setup, as a description. A description holds one
// queue: of several printers, the first by name is shown.
nlohmann::ordered_json DescribeMachine(const MachineSetup& setup);

}  // namespace host
