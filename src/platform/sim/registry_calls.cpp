// The registry calls over the simulated machine's hives.
#include <cstring>

#include "platform/registry.h"
#include "platform/sim/machine.h"

using sim::KeyPtr;
using sim::machine;

namespace {

// Copies a found value out with the platform's size rules: no buffer reports the size;
// a buffer too small gets ERROR_MORE_DATA and the size, and is left untouched.
LONG CopyValueOut(const sim::RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (type) *type = value.type;
  const DWORD size = static_cast<DWORD>(value.data.size());
  if (!dataSize) return ERROR_SUCCESS;
  if (!data) {
    *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, value.data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

std::u16string_view NameOf(LPCWSTR name) {
  return platform::View(name);
}

// Runs a call's body on the key behind a handle, with the machine locked; an invalid or
// deleted handle answers its error instead.
template <typename Body>
LONG WithKey(HKEY handle, Body&& body) {
  auto guard = machine().lock();
  DWORD error = ERROR_SUCCESS;
  KeyPtr key = machine().ResolveKey(handle, &error);
  if (!key) return static_cast<LONG>(error);
  return body(key);
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithKey(key, [&](const KeyPtr& base) -> LONG {
    KeyPtr found = sim::FindKey(base, NameOf(subKey));
    if (!found) return ERROR_FILE_NOT_FOUND;
    *result = machine().NewKeyHandle(found, access);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM access, void*,
                     PHKEY result, LPDWORD disposition) {
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithKey(key, [&](const KeyPtr& base) -> LONG {
    bool created = false;
    DWORD error = ERROR_SUCCESS;
    KeyPtr made = sim::CreateKey(base, NameOf(subKey), (options & REG_OPTION_VOLATILE) != 0,
                                 &created, &error);
    if (!made) return static_cast<LONG>(error);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = machine().NewKeyHandle(made, access);
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    auto it = k->values.find(NameOf(valueName));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    return CopyValueOut(it->second, type, data, dataSize);
  });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    sim::RegistryValue& v = k->values[std::u16string(NameOf(valueName))];
    v.type = type;
    v.data.assign(data, data + dataSize);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    auto it = k->values.find(NameOf(valueName));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    k->values.erase(it);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  return WithKey(key, [&](const KeyPtr& base) -> LONG {
    auto parts = sim::SplitKeyPath(NameOf(subKey));
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    KeyPtr parent = base;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      auto it = parent->subkeys.find(parts[i]);
      if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
      parent = it->second;
    }
    auto it = parent->subkeys.find(parts.back());
    if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    if (!it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;  // only leaf keys go
    sim::MarkDeleted(it->second);
    parent->subkeys.erase(it);
    return ERROR_SUCCESS;
  });
}

namespace {

// Copies an enumerated name: counts are in characters, the terminator is needed on input and
// not counted on output.
LONG CopyNameOut(const std::u16string& name, LPWSTR out, LPDWORD chars) {
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  if (*chars < name.size() + 1) {
    *chars = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.data(), name.size() * 2);
  out[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR,
                   LPDWORD classChars, void*) {
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->subkeys.begin();
    std::advance(it, index);
    if (classChars) *classChars = 0;
    return CopyNameOut(it->second->name, name, nameChars);
  });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->values.begin();
    std::advance(it, index);
    LONG r = CopyNameOut(it->first, name, nameChars);
    if (r != ERROR_SUCCESS) return r;
    return CopyValueOut(it->second, type, data, dataSize);
  });
}

LONG RegCloseKey(HKEY key) {
  auto guard = machine().lock();
  return machine().CloseKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
