// The host's own registry and handles, asked straight through the system's API (Windows only),
// to see what the machine's real backends left there without going through them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A value below HKEY_CURRENT_USER; nullopt when the key or value is not there.
std::optional<std::vector<std::uint8_t>> HostRegistryValue(const std::u16string& userPath,
                                                           const std::u16string& name);
bool PutHostRegistryValue(const std::u16string& userPath, const std::u16string& name,
                          std::uint32_t type, const std::vector<std::uint8_t>& data);
bool HostRegistryKeyExists(const std::u16string& userPath);

// Whether the system knows the handle; *inheritable tells its inherit flag.
bool HostHandleInheritable(std::uintptr_t handle, bool* inheritable);
