// The sections of a machine description, each loaded into and shown from the machine.
#pragma once

#include "host/describe/description_objects.h"
#include "host/describe/machine_description.h"

namespace host::description {

void LoadQueue(const Node& node, MachineSetup*);
Json ShowQueue(const MachineSetup&);
void LoadUser(const Node& node, MachineSetup*);
Json ShowUser(const MachineSetup&);
void LoadProcess(const Node& node, MachineSetup*);
Json ShowProcess(const MachineSetup&);
void LoadRegistry(const Node& node, MachineSetup*);
Json ShowRegistry(const MachineSetup&);
void LoadFiles(const Node& node, MachineSetup*);
Json ShowFiles(const MachineSetup&);
void LoadHostNames(const Node& node, MachineSetup*);
Json ShowHostNames(const MachineSetup&);

}  // namespace host::description
