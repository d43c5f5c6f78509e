// The host's loader and debug help, for the Windows build's symbol calls.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The module holding a code address: its base and its file name (without folder).
bool HostModuleOf(const void* address, void** base, std::string* fileName);
// Debug help for this process, counted: the first start loads it, the last end unloads it.
bool HostSymbolsStart();
void HostSymbolsEnd();
// Function, source file and line of an address, as far as the modules' debug information says.
bool HostSymbolOf(std::uint64_t address, std::string* function, std::string* file, int* line);

}  // namespace sim
