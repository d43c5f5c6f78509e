/*
 * Wraps Win32 calls so tests can read the host's own state directly: registry values under
 * HKEY_CURRENT_USER, handle flags, locale, UI language, COM apartments, the clock and files. Text
 * arrives as std::u16string and is passed to the wide APIs unchanged, while file paths arrive as
 * UTF-8 and are converted by WidePath first. Failures come back as false, nullopt or an empty
 * string rather than error codes; HostComInitialize alone returns the raw HRESULT.
 */
#include <objbase.h>
#include <windows.h>

#include <string>

#include "support/host_probe.h"

namespace {

// Works because wchar_t on Windows is 16 bits, matching char16_t; the pointer is valid only while
// `text` lives.
const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> HostRegistryValue(const std::u16string& userPath,
                                                           const std::u16string& name) {
  // The first call passes no buffer, so it only reports the size; RRF_NOEXPAND keeps REG_EXPAND_SZ
  // data unexpanded, and RRF_RT_ANY accepts any value type.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, Wide(userPath), Wide(name), RRF_RT_ANY | RRF_NOEXPAND,
                   nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (RegGetValueW(HKEY_CURRENT_USER, Wide(userPath), Wide(name), RRF_RT_ANY | RRF_NOEXPAND,
                   nullptr, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second call can report fewer bytes than the first, so the vector is trimmed to what was
  // actually written.
  data.resize(size);
  return data;
}

bool PutHostRegistryValue(const std::u16string& userPath, const std::u16string& name,
                          std::uint32_t type, const std::vector<std::uint8_t>& data) {
  HKEY key = nullptr;
  // Creates any missing keys along userPath, so a put into a fresh path succeeds.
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
  // On failure *inheritable is left as the caller set it.
  if (!GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags)) return false;
  *inheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
  return true;
}

std::u16string HostLocaleCountry(bool systemDefault) {
  wchar_t out[16] = {};
  const LCID locale = systemDefault ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
  const int n = GetLocaleInfoW(locale, LOCALE_ICOUNTRY, out, 16);
  // The count includes the terminating null, so n - 1 characters are kept: a one-digit code gives
  // n = 2 and a one-character string; n of 0 (failure) or 1 gives an empty string.
  return n > 1 ? std::u16string(reinterpret_cast<const char16_t*>(out), n - 1) : u"";
}

std::uint16_t HostUiLanguage() {
  return GetUserDefaultUILanguage();
}

std::int32_t HostComInitialize(bool apartment) {
  // Each successful call needs a matching HostComUninitialize on the same thread.
  return CoInitializeEx(nullptr, apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
}

void HostComUninitialize() {
  CoUninitialize();
}

std::vector<std::uint16_t> HostClock(bool local) {
  SYSTEMTIME t{};
  if (local)
    GetLocalTime(&t);
  else
    GetSystemTime(&t);
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

namespace {

std::wstring WidePath(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  // n includes the null, so the string holds n - 1 characters; an empty input gives n = 1 and no
  // second conversion.
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  return wide;
}

}  // namespace

bool HostFileBytes(const std::string& hostPath, std::string* bytes) {
  HANDLE h = CreateFileW(WidePath(hostPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char chunk[4096];
  DWORD n = 0;
  // Reads 4096-byte chunks until ReadFile succeeds with zero bytes (end of file); a failed read
  // ends the loop with ok false and possibly partial bytes kept.
  bool ok = true;
  while ((ok = ReadFile(h, chunk, sizeof chunk, &n, nullptr) != FALSE) && n > 0)
    bytes->append(chunk, n);
  CloseHandle(h);
  return ok;
}

bool HostPathExists(const std::string& hostPath) {
  // Any attributes count, so directories exist too.
  return GetFileAttributesW(WidePath(hostPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}
