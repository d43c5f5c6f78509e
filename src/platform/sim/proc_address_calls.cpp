// Exported functions of code modules: the machine's registered exports of the loaded file.
#include "platform/last_error.h"
#include "platform/modules.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return LoadLibraryExW(fileName, nullptr, 0);
}

// Resolves a name only among the exports registered for the path of a module this machine has
// loaded.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  auto guard = sim::machine().lock();
  const sim::LoadedModule* loaded = nullptr;
  // A handle is accepted only if it equals the address of one of the loaded modules; the scan
  // visits every entry.
  for (const auto& [path, m] : sim::machine().Resources().loaded)
    if (m.get() == module) loaded = m.get();
  if (!loaded) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Exports are keyed first by file path and then by name, so a loaded file with no registered
  // exports finds nothing.
  const auto& exports = sim::machine().Exports().byPath;
  auto file = exports.find(loaded->path);
  if (file != exports.end()) {
    auto fn = file->second.find(name);
    if (fn != file->second.end()) return fn->second;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
