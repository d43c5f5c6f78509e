// The machine's real registry backend over the host's registry calls.
#include "platform/sim/host_registry.h"

#include <windows.h>

namespace sim {

namespace {

// HostKey values carry HKEY handles unchanged, so these casts change only the type.
HKEY Key(HostKey key) {
  return reinterpret_cast<HKEY>(key);
}

// char16_t and wchar_t both hold UTF-16 units on Windows, so the text passes through without
// conversion.
const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

const wchar_t* Wide(const std::u16string& text) {
  return Wide(text.c_str());
}

}  // namespace

HostKey HostUserRoot() {
  return reinterpret_cast<HostKey>(HKEY_CURRENT_USER);
}

std::uint32_t HostRegOpen(HostKey base, const std::u16string& path, std::uint32_t access,
                          HostKey* key) {
  HKEY opened = nullptr;
  const LONG r = RegOpenKeyExW(Key(base), Wide(path), 0, access, &opened);
  *key = r == ERROR_SUCCESS ? reinterpret_cast<HostKey>(opened) : 0;
  return static_cast<std::uint32_t>(r);
}

std::uint32_t HostRegCreate(HostKey base, const std::u16string& path, bool isVolatile,
                            std::uint32_t access, HostKey* key, bool* created) {
  HKEY made = nullptr;
  DWORD disposition = 0;
  const LONG r = RegCreateKeyExW(Key(base), Wide(path), 0, nullptr,
                                 isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, access,
                                 nullptr, &made, &disposition);
  *key = r == ERROR_SUCCESS ? reinterpret_cast<HostKey>(made) : 0;
  // created is optional. It is true only for a key this call made, and false when an existing key
  // was opened.
  if (created) *created = r == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
  return static_cast<std::uint32_t>(r);
}

std::uint32_t HostRegRead(HostKey key, const char16_t* name, std::uint32_t* type,
                          std::vector<std::uint8_t>* data) {
  // The value may grow between the size probe and the read.
  for (int tries = 0; tries < 4; ++tries) {
    DWORD t = 0, size = 0;
    // This first query only learns the value's size.
    LONG r = RegQueryValueExW(Key(key), Wide(name), nullptr, &t, nullptr, &size);
    if (r != ERROR_SUCCESS) return static_cast<std::uint32_t>(r);
    data->assign(size, 0);
    r = RegQueryValueExW(Key(key), Wide(name), nullptr, &t, data->data(), &size);
    // ERROR_MORE_DATA means the value grew after the probe, so the size is probed again. After
    // four such rounds, that error is returned.
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) return static_cast<std::uint32_t>(r);
    // The second query may report fewer bytes than the probe did, so the buffer is cut to what was
    // written.
    data->resize(size);
    *type = t;
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

std::uint32_t HostRegWrite(HostKey key, const char16_t* name, std::uint32_t type,
                           const std::uint8_t* data, std::uint32_t size) {
  return static_cast<std::uint32_t>(RegSetValueExW(Key(key), Wide(name), 0, type, data, size));
}

std::uint32_t HostRegDeleteValue(HostKey key, const char16_t* name) {
  return static_cast<std::uint32_t>(RegDeleteValueW(Key(key), Wide(name)));
}

std::uint32_t HostRegDeleteKey(HostKey base, const std::u16string& path) {
  return static_cast<std::uint32_t>(RegDeleteKeyW(Key(base), Wide(path)));
}

std::uint32_t HostRegDeleteTree(HostKey base, const std::u16string& path) {
  return static_cast<std::uint32_t>(RegDeleteTreeW(Key(base), Wide(path)));
}

std::uint32_t HostRegEnumKey(HostKey key, std::uint32_t index, std::u16string* name) {
  wchar_t buffer[256];  // the longest key name the registry allows, and its terminator
  DWORD chars = 256;
  const LONG r = RegEnumKeyExW(Key(key), index, buffer, &chars, nullptr, nullptr, nullptr, nullptr);
  // On success, chars holds the name's length without the terminator.
  if (r == ERROR_SUCCESS) name->assign(reinterpret_cast<const char16_t*>(buffer), chars);
  return static_cast<std::uint32_t>(r);
}

std::uint32_t HostRegEnumValue(HostKey key, std::uint32_t index, std::u16string* name,
                               std::uint32_t* type, std::vector<std::uint8_t>* data) {
  DWORD nameChars = 0, dataSize = 0;
  // Sizes both buffers from the key's longest value name and largest value. A value that changes
  // between this query and the enumeration can make RegEnumValueW fail, and that error is returned
  // as it is.
  LONG r = RegQueryInfoKeyW(Key(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &nameChars, &dataSize, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return static_cast<std::uint32_t>(r);
  // The longest-name count excludes the terminator, hence the extra character.
  std::wstring buffer(nameChars + 1, L'\0');
  DWORD chars = nameChars + 1;
  DWORD t = 0;
  data->assign(dataSize, 0);
  r = RegEnumValueW(Key(key), index, buffer.data(), &chars, nullptr, &t, data->data(), &dataSize);
  if (r != ERROR_SUCCESS) return static_cast<std::uint32_t>(r);
  name->assign(reinterpret_cast<const char16_t*>(buffer.data()), chars);
  data->resize(dataSize);
  *type = t;
  return ERROR_SUCCESS;
}

std::uint32_t HostRegClose(HostKey key) {
  return static_cast<std::uint32_t>(RegCloseKey(Key(key)));
}

}  // namespace sim
