// Module of an address from the loader; function, file and line from DbgHelp (which reads the
// DWARF information of MinGW-built modules under Wine, and only PDB information on Windows).
#include "platform/sim/win32/host_symbols.h"

// <windows.h> first, the headers that build on it after.
// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <mutex>

#include "platform/sim/win32/host_text.h"

namespace sim {

namespace {

std::mutex g_mutex;
int g_users = 0;

}  // namespace

bool HostModuleOf(const void* address, void** base, std::string* fileName) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return false;
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return false;
  std::wstring file(path, n);
  file = file.substr(file.find_last_of(L"\\/") + 1);
  *base = module;
  *fileName = Utf8FromWide(file);
  return true;
}

bool HostSymbolsStart() {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_users == 0) {
    SymSetOptions(SYMOPT_LOAD_LINES | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    if (!SymInitialize(GetCurrentProcess(), nullptr, TRUE)) return false;
  }
  ++g_users;
  return true;
}

void HostSymbolsEnd() {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_users > 0 && --g_users == 0) SymCleanup(GetCurrentProcess());
}

bool HostSymbolOf(std::uint64_t address, std::string* function, std::string* file, int* line) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_users == 0) return false;
  alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 512];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = 511;
  DWORD64 displacement = 0;
  if (SymFromAddr(GetCurrentProcess(), address, &displacement, symbol))
    *function = std::string(symbol->Name, strnlen(symbol->Name, 511));
  IMAGEHLP_LINE64 where{};
  where.SizeOfStruct = sizeof where;
  DWORD lineDisplacement = 0;
  if (SymGetLineFromAddr64(GetCurrentProcess(), address, &lineDisplacement, &where) &&
      where.FileName) {
    *file = where.FileName;
    *line = static_cast<int>(where.LineNumber);
  }
  return !function->empty() || !file->empty();
}

}  // namespace sim
