// GetUserNameW over the simulated machine's user.
#include <cstring>

#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/user.h"
#include "platform/win_errors.h"

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  const std::u16string& name = sim::machine().User().account.user.name;
  // An empty user name fails with ERROR_NONE_MAPPED rather than returning an empty string.
  if (name.empty()) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  // Counts the terminator, so a four-character name needs 5. *size gets this value whether the
  // call fails for lack of room or succeeds.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *size = needed;
  return TRUE;
}
