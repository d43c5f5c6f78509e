// POSIX hosts have no registry: the machine's registry is always the simulated one.
#include "platform/sim/host_registry.h"

namespace sim {

// Zero stands for the user root; no call below accepts any key.
HostKey HostUserRoot() {
  return 0;
}
// Each registry call answers kNoHostRegistry and leaves every output argument untouched, so
// callers must check the code before reading them.
std::uint32_t HostRegOpen(HostKey, const std::u16string&, std::uint32_t, HostKey*) {
  return kNoHostRegistry;
}
// The created flag is not written either.
std::uint32_t HostRegCreate(HostKey, const std::u16string&, bool, std::uint32_t, HostKey*, bool*) {
  return kNoHostRegistry;
}
std::uint32_t HostRegRead(HostKey, const char16_t*, std::uint32_t*, std::vector<std::uint8_t>*) {
  return kNoHostRegistry;
}
std::uint32_t HostRegWrite(HostKey, const char16_t*, std::uint32_t, const std::uint8_t*,
                           std::uint32_t) {
  return kNoHostRegistry;
}
std::uint32_t HostRegDeleteValue(HostKey, const char16_t*) {
  return kNoHostRegistry;
}
std::uint32_t HostRegDeleteKey(HostKey, const std::u16string&) {
  return kNoHostRegistry;
}
std::uint32_t HostRegDeleteTree(HostKey, const std::u16string&) {
  return kNoHostRegistry;
}
// Enumeration fails at every index with this same code rather than a no-more-items result.
std::uint32_t HostRegEnumKey(HostKey, std::uint32_t, std::u16string*) {
  return kNoHostRegistry;
}
std::uint32_t HostRegEnumValue(HostKey, std::uint32_t, std::u16string*, std::uint32_t*,
                               std::vector<std::uint8_t>*) {
  return kNoHostRegistry;
}
// Closing fails too, even for the key HostUserRoot returns.
std::uint32_t HostRegClose(HostKey) {
  return kNoHostRegistry;
}

}  // namespace sim
