// CloseHandle over the simulated machine's kernel objects.
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/security.h"
#include "platform/sim/device_io.h"
#include "platform/sim/machine.h"
#include "platform/sim/process_state.h"
#include "platform/win_errors.h"

// Only the current-process and current-thread pseudo-handles are accepted before the lock is
// taken. Every other handle is tried in turn as a user token, a device handle and then a process
// handle, and anything still unmatched fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle) {
  if (handle == GetCurrentProcess() || handle == GetCurrentThread()) return TRUE;
  auto guard = sim::machine().lock();
  if (sim::machine().User().tokens.erase(handle) == 1) return TRUE;
  if (sim::CloseDeviceHandle(handle)) return TRUE;
  if (sim::CloseProcessHandle(handle)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
