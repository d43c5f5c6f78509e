// The host system's own module loader, behind the machine's LoadLibraryExW, GetProcAddress and
// FreeLibrary when the modules facility is real. Implemented once per host system (sim/posix/,
// sim/win32/); a host without a real modules backend answers ERROR_NOT_SUPPORTED.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// Loads the file at `hostPath` (inside the machine's folder); `flags` are the caller's
// DONT_RESOLVE_DLL_REFERENCES and LOAD_LIBRARY_AS_DATAFILE. Null with *error (the system's
// error code) set on failure.
void* HostLoadModule(const std::string& hostPath, std::uint32_t flags, std::uint32_t* error);
// An export by name; null with *error set when there is none.
void* HostModuleExport(void* module, const char* name, std::uint32_t* error);
bool HostFreeModule(void* module);

// The bytes of a component DLL built beside the platform library ("kvfake_secp01.dll");
// false when there is none.
bool HostComponentImage(std::string_view fileName, std::string* bytes);

}  // namespace sim
