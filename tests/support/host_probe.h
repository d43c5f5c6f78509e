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

// The system's own locale facts, COM and clock, for comparing with the machine's real backends.
// LOCALE_ICOUNTRY of the user's (or the system's) default locale.
std::u16string HostLocaleCountry(bool systemDefault);
std::uint16_t HostUiLanguage();
// CoInitializeEx on the calling thread, as an apartment (or multithreaded).
std::int32_t HostComInitialize(bool apartment);
void HostComUninitialize();
// The clock as the system gives it, UTC or local: year, month, day of week, day, hour, minute,
// second, millisecond.
std::vector<std::uint16_t> HostClock(bool local);

// A file's bytes read by the system's CreateFileW and ReadFile; false when it cannot be read.
bool HostFileBytes(const std::string& hostPath, std::string* bytes);
// Whether the system finds anything at the path (a named stream "file:name" included).
bool HostPathExists(const std::string& hostPath);
