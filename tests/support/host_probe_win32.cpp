#include <windows.h>

#include "support/host_probe.h"

namespace {

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> HostRegistryValue(const std::u16string& userPath,
                                                           const std::u16string& name) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, Wide(userPath), Wide(name), RRF_RT_ANY | RRF_NOEXPAND,
                   nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (RegGetValueW(HKEY_CURRENT_USER, Wide(userPath), Wide(name), RRF_RT_ANY | RRF_NOEXPAND,
                   nullptr, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(size);
  return data;
}

bool PutHostRegistryValue(const std::u16string& userPath, const std::u16string& name,
                          std::uint32_t type, const std::vector<std::uint8_t>& data) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(userPath), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(key, Wide(name), 0, type, data.data(),
                                 static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool HostRegistryKeyExists(const std::u16string& userPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(userPath), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool HostHandleInheritable(std::uintptr_t handle, bool* inheritable) {
  DWORD flags = 0;
  if (!GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags)) return false;
  *inheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
  return true;
}
