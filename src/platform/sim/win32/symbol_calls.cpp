// Module of an address from the host's loader; function, file and line from its debug help.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/sim/win32/host_symbols.h"
#include "platform/symbols.h"
#include "platform/text_codec.h"
#include "platform/win_errors.h"

namespace {

std::mutex g_mutex;
// A set keeps each string at a fixed place, so the FileName pointers handed out stay valid while
// other names are added.
std::set<std::string> g_fileNames;  // the text a line answer points to, until SymCleanup
// SymInitialize calls not yet matched by SymCleanup; the host's count runs alongside.
int g_users = 0;

}  // namespace

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  // Only lookups by address are served; other flags such as UNCHANGED_REFCOUNT are accepted, and
  // no reference is taken.
  if (!module || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  void* base = nullptr;
  std::string file;
  if (!sim::HostModuleOf(reinterpret_cast<const void*>(name), &base, &file)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = static_cast<HMODULE>(base);
  // The loader knows every module it mapped: name it under the driver folder by its file name.
  auto& machine = sim::machine();
  auto guard = machine.lock();
  // A path already known to the machine is kept; only an unnamed module gets one here, under the
  // machine's lock.
  if (machine.ModuleFileName(*module).empty())
    machine.SetModulePath(*module, machine.DriverDirectory() + u"\\" + platform::FromUtf8(file));
  return TRUE;
}

BOOL SymInitialize(HANDLE, const CHAR*, BOOL) {
  // The process handle, search path and invade flag are ignored; a failed host start is reported
  // as ERROR_NOT_ENOUGH_MEMORY.
  if (!sim::HostSymbolsStart()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  ++g_users;
  return TRUE;
}

BOOL SymSetSearchPath(HANDLE, const CHAR*) {
  return TRUE;
}

BOOL SymCleanup(HANDLE) {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // A cleanup without a matching start fails and leaves the host's count alone.
    if (g_users == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Names are cleared only at the last cleanup, as pointers given to earlier callers must hold
    // until then.
    if (--g_users == 0) g_fileNames.clear();
  }
  sim::HostSymbolsEnd();
  return TRUE;
}

BOOL SymFromAddr(HANDLE, uint64_t address, uint64_t* displacement, SYMBOL_INFO* symbol) {
  std::string function, file;
  int line = 0;
  if (!symbol || symbol->MaxNameLen == 0 || !sim::HostSymbolOf(address, &function, &file, &line) ||
      function.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // MaxNameLen counts the terminator: with 4 and "main_loop" the name becomes "mai"; a MaxNameLen
  // of 0 is refused above.
  const size_t n = std::min<size_t>(function.size(), symbol->MaxNameLen - 1);
  std::memcpy(symbol->Name, function.data(), n);
  symbol->Name[n] = 0;
  symbol->Address = address;
  // The exact address is answered as the symbol's address, with displacement 0.
  if (displacement) *displacement = 0;
  return TRUE;
}

BOOL SymGetLineFromAddr64(HANDLE, uint64_t address, DWORD* displacement, IMAGEHLP_LINE64* line) {
  std::string function, file;
  int number = 0;
  if (!line || !sim::HostSymbolOf(address, &function, &file, &number) || file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  // On a duplicate name insert answers the stored one, so equal names share one pointer.
  line->FileName = g_fileNames.insert(file).first->c_str();
  line->LineNumber = static_cast<DWORD>(number);
  line->Address = address;
  if (displacement) *displacement = 0;
  return TRUE;
}
