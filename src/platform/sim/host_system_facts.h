// What the machine's real COM, locale and time backends take from the host system: its COM
// initialisation of the calling thread, its locale facts and its clock. Implemented in
// sim/win32/; POSIX hosts have none (the facilities stay simulated there and never call these).
#pragma once

#include <cstdint>

namespace sim {

// The platform's SYSTEMTIME, field for field.
struct HostTime {
  std::uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

std::int32_t HostCoInitializeEx(std::uint32_t coInit);
void HostCoUninitialize();

// The system's answers and, when they fail, its last error in *error.
int HostGetLocaleInfo(std::uint32_t locale, std::uint32_t type, char16_t* data, int size,
                      std::uint32_t* error);
int HostGetLocaleInfoEx(const char16_t* name, std::uint32_t type, char16_t* data, int size,
                        std::uint32_t* error);
std::uint16_t HostUserDefaultUILanguage();
int HostGetDateFormat(std::uint32_t locale, std::uint32_t flags, const HostTime* date,
                      const char16_t* format, char16_t* out, int size, std::uint32_t* error);

HostTime HostSystemTime();
// UTC to local time by the system's time zone.
bool HostLocalFromUtc(const HostTime& utc, HostTime* local, std::uint32_t* error);

}  // namespace sim
