// COM initialisation, locale facts and the clock from the system itself.
#include "platform/sim/host_system_facts.h"

#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <string_view>

namespace sim {

namespace {

// The byte copies in System and Host below take HostTime to match SYSTEMTIME byte for byte; this
// assert checks the size part of that when the build runs.
static_assert(sizeof(HostTime) == sizeof(SYSTEMTIME));

SYSTEMTIME System(const HostTime& t) {
  SYSTEMTIME s;
  std::memcpy(&s, &t, sizeof s);
  return s;
}

HostTime Host(const SYSTEMTIME& s) {
  HostTime t;
  std::memcpy(&t, &s, sizeof t);
  return t;
}

// On Windows wchar_t is a 16-bit UTF-16 unit like char16_t, so the platform's text buffers reach
// the W calls through a pointer cast, without copying.
wchar_t* Wide(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}

const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// The system's answer, with its last error when it failed.
int Answer(int result, std::uint32_t* error) {
  *error = result ? 0 : GetLastError();
  return result;
}

}  // namespace

std::int32_t HostCoInitializeEx(std::uint32_t coInit) {
  return CoInitializeEx(nullptr, coInit);
}

void HostCoUninitialize() {
  CoUninitialize();
}

int HostGetLocaleInfo(std::uint32_t locale, std::uint32_t type, char16_t* data, int size,
                      std::uint32_t* error) {
  // GetLocaleInfoW answers the characters written, terminator included, and 0 on failure, so
  // Answer records the last error exactly when the count is zero.
  return Answer(GetLocaleInfoW(locale, type, Wide(data), size), error);
}

int HostGetLocaleInfoEx(const char16_t* name, std::uint32_t type, char16_t* data, int size,
                        std::uint32_t* error) {
  // The system default's name is not taken everywhere (Wine refuses it); its identifier is.
  if (name && std::u16string_view(name) == u"!x-sys-default-locale")
    return Answer(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, type, Wide(data), size), error);
  // A null name skips the comparison above and reaches GetLocaleInfoEx as null.
  return Answer(GetLocaleInfoEx(Wide(name), type, Wide(data), size), error);
}

std::uint16_t HostUserDefaultUILanguage() {
  return GetUserDefaultUILanguage();
}

int HostGetDateFormat(std::uint32_t locale, std::uint32_t flags, const HostTime* date,
                      const char16_t* format, char16_t* out, int size, std::uint32_t* error) {
  SYSTEMTIME when{};
  // Without a date the call gets a null time, and the system formats its current local date.
  if (date) when = System(*date);
  return Answer(
      GetDateFormatW(locale, flags, date ? &when : nullptr, Wide(format), Wide(out), size), error);
}

HostTime HostSystemTime() {
  SYSTEMTIME now;
  // GetSystemTime answers UTC, not local time.
  GetSystemTime(&now);
  return Host(now);
}

bool HostLocalFromUtc(const HostTime& utc, HostTime* local, std::uint32_t* error) {
  const SYSTEMTIME u = System(utc);
  SYSTEMTIME l{};
  // The null zone asks for the zone currently in force; on failure *local is left as it was.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &u, &l)) {
    *error = GetLastError();
    return false;
  }
  *local = Host(l);
  *error = 0;
  return true;
}

}  // namespace sim
