// The system's loader on files of the machine's folder. Paths go to it in the "\\?\" form, so a
// name such as ".. " or "x.dll." is taken as it stands and never climbs out of the folder.
#include "platform/sim/host_modules.h"

// <windows.h> first, the headers that build on it after.
// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sim/win32/host_text.h"

namespace sim {

void* HostLoadModule(const std::string& hostPath, std::uint32_t flags, std::uint32_t* error) {
  const std::wstring path = ExtendedPath(hostPath);
  if (path.empty()) {
    *error = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  const DWORD passed = flags & (DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE);
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, passed);
  if (!module) *error = ::GetLastError();
  return module;
}

void* HostModuleExport(void* module, const char* name, std::uint32_t* error) {
  FARPROC function = ::GetProcAddress(static_cast<HMODULE>(module), name);
  if (!function) *error = ::GetLastError();
  return reinterpret_cast<void*>(function);
}

bool HostFreeModule(void* module) {
  return ::FreeLibrary(static_cast<HMODULE>(module)) != 0;
}

bool HostComponentImage(std::string_view fileName, std::string* bytes) {
  // The folder of this library: the components are built beside it.
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&HostComponentImage), &self))
    return false;
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return false;
  path.resize(n);
  path.erase(path.find_last_of(L"\\/") + 1);
  std::ifstream in(std::filesystem::path(path + WideFromUtf8(fileName)), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

}  // namespace sim
