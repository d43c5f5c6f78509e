// Process facts from the simulated machine.
#include <cstring>

#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  auto guard = sim::machine().lock();
  // The call is counted before any argument checks, so failing calls are counted too.
  sim::machine().CountCall("GetModuleFileNameW");
  const std::u16string name = sim::machine().ModuleFileName(module);
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // An empty name stands for a module the machine does not know.
  if (name.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A name that does not fit is cut to size - 1 characters and terminated, and the result is size.
  // For example, a 12-character name with size 8 copies 7 characters and returns 8.
  if (name.size() >= size) {
    std::memcpy(fileName, name.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, name.data(), name.size() * sizeof(WCHAR));
  fileName[name.size()] = 0;
  return static_cast<DWORD>(name.size());
}

DWORD GetCurrentProcessId() {
  return sim::machine().ProcessId();
}

DWORD GetCurrentThreadId() {
  // Each thread takes a number from the machine on its first call and keeps it for every later
  // call.
  static thread_local const DWORD id = sim::machine().NextThreadId();
  return id;
}
