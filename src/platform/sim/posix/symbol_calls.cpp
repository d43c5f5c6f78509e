// Module of an address with dladdr; function, file and line with the toolchain's libbacktrace,
// which reads the debug information of every loaded object (the plug-in exports only its two
// entry points, so the dynamic symbol table alone names nothing).
#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/symbols.h"
#include "platform/text_codec.h"
#include "platform/win_errors.h"

namespace {

struct Found {
  std::string function;
  std::string file;
  int line = 0;
};

std::mutex g_mutex;
backtrace_state* g_state = nullptr;  // libbacktrace states cannot be freed
int g_users = 0;
std::set<std::string> g_fileNames;  // the text a line answer points to, until SymCleanup

void Ignore(void*, const char*, int) {}

int TakePc(void* data, uintptr_t, const char* file, int line, const char* function) {
  auto* found = static_cast<Found*>(data);
  if (function) found->function = function;
  if (file) found->file = file;
  found->line = line;
  return 1;  // the innermost frame is the one asked about
}

void TakeSymbol(void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
  auto* found = static_cast<Found*>(data);
  if (name && found->function.empty()) found->function = name;
}

// Names as the platform's symbol handler gives them by default: undecorated.
std::string Undecorated(const std::string& name) {
  int status = -1;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && plain ? std::string(plain) : name;
  std::free(plain);
  return result;
}

bool Look(uint64_t address, Found* found) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (!g_state || g_users == 0) return false;
  backtrace_pcinfo(g_state, static_cast<uintptr_t>(address), TakePc, Ignore, found);
  if (found->function.empty())
    backtrace_syminfo(g_state, static_cast<uintptr_t>(address), TakeSymbol, Ignore, found);
  found->function = Undecorated(found->function);
  return !found->function.empty() || !found->file.empty();
}

}  // namespace

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (!module || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(name), &info) || !info.dli_fbase || !info.dli_fname) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = static_cast<HMODULE>(info.dli_fbase);
  // The loader knows every module it mapped: name it under the driver folder by its file name.
  auto& machine = sim::machine();
  auto guard = machine.lock();
  if (machine.ModuleFileName(*module).empty()) {
    std::string file = info.dli_fname;
    file = file.substr(file.find_last_of('/') + 1);
    machine.SetModulePath(*module, machine.DriverDirectory() + u"\\" + platform::FromUtf8(file));
  }
  return TRUE;
}

BOOL SymInitialize(HANDLE, const CHAR*, BOOL) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (!g_state) g_state = backtrace_create_state(nullptr, 1, Ignore, nullptr);
  if (!g_state) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  ++g_users;
  return TRUE;
}

BOOL SymSetSearchPath(HANDLE, const CHAR*) {
  return TRUE;
}

BOOL SymCleanup(HANDLE) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_users == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (--g_users == 0) g_fileNames.clear();
  return TRUE;
}

BOOL SymFromAddr(HANDLE, uint64_t address, uint64_t* displacement, SYMBOL_INFO* symbol) {
  Found found;
  if (!symbol || symbol->MaxNameLen == 0 || !Look(address, &found) || found.function.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  const size_t n = std::min<size_t>(found.function.size(), symbol->MaxNameLen - 1);
  std::memcpy(symbol->Name, found.function.data(), n);
  symbol->Name[n] = 0;
  symbol->Address = address;
  if (displacement) *displacement = 0;
  return TRUE;
}

BOOL SymGetLineFromAddr64(HANDLE, uint64_t address, DWORD* displacement, IMAGEHLP_LINE64* line) {
  Found found;
  if (!line || !Look(address, &found) || found.file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  line->FileName = g_fileNames.insert(found.file).first->c_str();
  line->LineNumber = static_cast<DWORD>(found.line);
  line->Address = address;
  if (displacement) *displacement = 0;
  return TRUE;
}
