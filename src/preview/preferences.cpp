/*
 * Reads and writes the preview library's named preferences. GetValue looks first in the process
 * environment and falls back to a string value under the current user's key at path_; SetValue
 * writes only to that key, creating it when needed. GetPreferences returns one function-local
 * static, so all callers share its path.
 */
#include "preview/preferences.h"

#include "diagnostics/allocator.h"
#include "platform/environment_vars.h"
#include "platform/registry.h"
#include "preview/preview_log.h"
#include "settings/value_reads.h"

namespace kv::NWT {

namespace {

constexpr DWORD kEnvironmentChars = 1024;  // 1023 and a terminator
constexpr size_t kValueChars = 1023;       // 2048 bytes with the terminator

// Strips every trailing backslash, so a path ending "A\B\" opens the key "A\B".
std::u16string KeyPath(const std::u16string& path) {
  std::u16string key = path;
  while (!key.empty() && key.back() == u'\\') key.pop_back();
  return key;
}

}  // namespace

void APreferencesImpl::SetPath(const std::u16string& path) {
  TraceScope trace(kLogPreferences, kSeverityTrace, "NWT::APreferencesImpl::SetPath");
  path_ = path;
}

bool APreferencesImpl::GetValue(const std::u16string& name, std::u16string* value) {
  TraceScope trace(kLogPreferences, kSeverityTrace, "NWT::APreferencesImpl::GetValue");
  if (!value) return false;
  WCHAR buffer[kEnvironmentChars] = {};
  const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, kEnvironmentChars);
  // n is the length without terminator when the value fits; a value too big returns the size it
  // needs (above 1023), and a missing or empty one returns 0, so both fall to the registry.
  if (n > 0 && n < kEnvironmentChars) {
    value->assign(buffer, n);
    return true;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(path_).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  const bool ok = ReadRegistryText(key, name.c_str(), kValueChars, value);
  RegCloseKey(key);
  return ok;
}

bool APreferencesImpl::SetValue(const std::u16string& name, const std::u16string& value) {
  TraceScope trace(kLogPreferences, kSeverityTrace, "NWT::APreferencesImpl::SetValue");
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(path_).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The byte count includes the terminator: a 5-character value is stored as 12 bytes.
  const LONG rc =
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

IPreferences& GetPreferences() {
  TraceScope trace(kLogPreferences, kSeverityTrace, "GetPreferences");
  static APreferencesImpl instance(u"Software\\Corvantis\\Fenwick\\");
  return instance;
}

}  // namespace kv::NWT
