// POSIX hosts have none of the platform's own COM, locale or clock calls: those facilities stay
// simulated and never reach these.
#include "platform/sim/host_system_facts.h"

namespace sim {

namespace {

constexpr std::uint32_t kNotSupported = 50;  // ERROR_NOT_SUPPORTED

}  // namespace

std::int32_t HostCoInitializeEx(std::uint32_t) {
  return static_cast<std::int32_t>(0x80004001u);  // E_NOTIMPL
}
void HostCoUninitialize() {}
int HostGetLocaleInfo(std::uint32_t, std::uint32_t, char16_t*, int, std::uint32_t* error) {
  *error = kNotSupported;
  return 0;
}
int HostGetLocaleInfoEx(const char16_t*, std::uint32_t, char16_t*, int, std::uint32_t* error) {
  *error = kNotSupported;
  return 0;
}
std::uint16_t HostUserDefaultUILanguage() {
  return 0;
}
int HostGetDateFormat(std::uint32_t, std::uint32_t, const HostTime*, const char16_t*, char16_t*,
                      int, std::uint32_t* error) {
  *error = kNotSupported;
  return 0;
}
HostTime HostSystemTime() {
  return {};
}
bool HostLocalFromUtc(const HostTime&, HostTime*, std::uint32_t* error) {
  *error = kNotSupported;
  return false;
}

}  // namespace sim
