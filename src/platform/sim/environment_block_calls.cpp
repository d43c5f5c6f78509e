/*
 * Builds the machine's environment as one block of name=value strings, each ending in a NUL,
 * followed by one more NUL. The block is in malloc memory, which FreeEnvironmentStringsW releases
 * with free.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/environment_vars.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

LPWSTR GetEnvironmentStringsW() {
  std::u16string block;
  for (const auto& [name, value] : sim::machine().EnvironmentVariables()) {
    block += name + u"=" + value;
    block += u'\0';
  }
  block += u'\0';
  // The size is block.size() times 2 bytes, because each char16_t is two bytes.
  auto* out = static_cast<LPWSTR>(std::malloc(block.size() * 2));
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(out, block.data(), block.size() * 2);
  return out;
}

BOOL FreeEnvironmentStringsW(LPWSTR block) {
  std::free(block);
  return TRUE;
}
