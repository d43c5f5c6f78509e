// The host system's own registry, for the machine's real registry backend. Implemented once per
// host system: sim/win32/ calls the registry, sim/posix/ has none and answers every call with
// kNoHostRegistry. Results are the platform's error codes; names are UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

using HostKey = std::uintptr_t;                       // 0 for none
inline constexpr std::uint32_t kNoHostRegistry = 50;  // ERROR_NOT_SUPPORTED

// The current user's key (HKEY_CURRENT_USER); the other host roots are never reached.
HostKey HostUserRoot();
std::uint32_t HostRegOpen(HostKey base, const std::u16string& path, std::uint32_t access,
                          HostKey* key);
std::uint32_t HostRegCreate(HostKey base, const std::u16string& path, bool isVolatile,
                            std::uint32_t access, HostKey* key, bool* created);
// The whole value: its type and bytes.
std::uint32_t HostRegRead(HostKey key, const char16_t* name, std::uint32_t* type,
                          std::vector<std::uint8_t>* data);
std::uint32_t HostRegWrite(HostKey key, const char16_t* name, std::uint32_t type,
                           const std::uint8_t* data, std::uint32_t size);
std::uint32_t HostRegDeleteValue(HostKey key, const char16_t* name);
// Only a key without subkeys goes (ERROR_ACCESS_DENIED otherwise).
std::uint32_t HostRegDeleteKey(HostKey base, const std::u16string& path);
// The key at path and everything below it.
std::uint32_t HostRegDeleteTree(HostKey base, const std::u16string& path);
std::uint32_t HostRegEnumKey(HostKey key, std::uint32_t index, std::u16string* name);
// The value's name, type and bytes.
std::uint32_t HostRegEnumValue(HostKey key, std::uint32_t index, std::u16string* name,
                               std::uint32_t* type, std::vector<std::uint8_t>* data);
std::uint32_t HostRegClose(HostKey key);

}  // namespace sim
