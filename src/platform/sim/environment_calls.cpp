/*
 * Reads and sets single environment variables of the simulated machine. A lookup copies the value
 * out through CopyTextOut, which sets the Windows-style return value, and setting a null value
 * removes the variable.
 */
#include "platform/environment_vars.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/sim/text_out.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto value = sim::machine().EnvironmentVariable(name);
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return sim::CopyTextOut(*value, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // An empty name is rejected as well as a null one.
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (value)
    sim::machine().SetEnvironmentVariable(name, value);
  else
    sim::machine().RemoveEnvironmentVariable(name);
  return TRUE;
}
