// The registry calls over the simulated machine's hives.
#include <cstring>

#include "platform/registry.h"
#include "platform/sim/machine.h"
#include "platform/sim/real_registry.h"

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

// The host registry when the machine runs on it: its tree made (the hives written in) on
// first use. Null when the registry is simulated. Hold the machine's lock.
sim::RealRegistry* RealChosen(DWORD* error) {
  if (!machine().UsesReal(sim::Facility::Registry)) return nullptr;
  *error = machine().StartRealRegistry();
  return &machine().RealKeys();
}

// Runs a call's body on the host key behind a handle, as WithKey does for the simulated one.
template <typename Body>
LONG WithHostKey(sim::RealRegistry& real, DWORD started, HKEY handle, Body&& body) {
  if (started) return static_cast<LONG>(started);
  sim::HostKey key = 0;
  if (const DWORD e = real.Resolve(handle, &key)) return static_cast<LONG>(e);
  return body(key);
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey base) -> LONG {
      sim::HostKey opened = 0;
      const DWORD e = sim::HostRegOpen(base, std::u16string(NameOf(subKey)), access, &opened);
      if (!e) *result = real->Adopt(opened);
      return static_cast<LONG>(e);
    });
  }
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
  const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey base) -> LONG {
      sim::HostKey made = 0;
      bool created = false;
      const DWORD e = sim::HostRegCreate(base, std::u16string(NameOf(subKey)), isVolatile, access,
                                         &made, &created);
      if (e) return static_cast<LONG>(e);
      if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
      *result = real->Adopt(made);
      return ERROR_SUCCESS;
    });
  }
  return WithKey(key, [&](const KeyPtr& base) -> LONG {
    bool created = false;
    DWORD error = ERROR_SUCCESS;
    KeyPtr made = sim::CreateKey(base, NameOf(subKey), isVolatile, &created, &error);
    if (!made) return static_cast<LONG>(error);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = machine().NewKeyHandle(made, access);
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey k) -> LONG {
      // Read whole, so a short buffer is left as it was, as the simulated registry does.
      sim::RegistryValue value;
      std::vector<std::uint8_t> bytes;
      if (data && !dataSize) return ERROR_INVALID_PARAMETER;
      const DWORD e = sim::HostRegRead(k, valueName, &value.type, &bytes);
      if (e) return static_cast<LONG>(e);
      value.data.assign(bytes.begin(), bytes.end());
      return CopyValueOut(value, type, data, dataSize);
    });
  }
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    auto it = k->values.find(NameOf(valueName));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    return CopyValueOut(it->second, type, data, dataSize);
  });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey k) -> LONG {
      return static_cast<LONG>(sim::HostRegWrite(k, valueName, type, data, dataSize));
    });
  }
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    sim::RegistryValue& v = k->values[std::u16string(NameOf(valueName))];
    v.type = type;
    v.data.assign(data, data + dataSize);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey k) -> LONG {
      return static_cast<LONG>(sim::HostRegDeleteValue(k, valueName));
    });
  }
  return WithKey(key, [&](const KeyPtr& k) -> LONG {
    auto it = k->values.find(NameOf(valueName));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    k->values.erase(it);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey base) -> LONG {
      return static_cast<LONG>(sim::HostRegDeleteKey(base, std::u16string(NameOf(subKey))));
    });
  }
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

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR,
                   LPDWORD classChars, void*) {
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey k) -> LONG {
      std::u16string found;
      if (const DWORD e = sim::HostRegEnumKey(k, index, &found)) return static_cast<LONG>(e);
      if (classChars) *classChars = 0;
      return CopyNameOut(found, name, nameChars);
    });
  }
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
  auto guard = machine().lock();
  DWORD started = 0;
  if (sim::RealRegistry* real = RealChosen(&started)) {
    return WithHostKey(*real, started, key, [&](sim::HostKey k) -> LONG {
      std::u16string found;
      sim::RegistryValue value;
      std::vector<std::uint8_t> bytes;
      if (const DWORD e = sim::HostRegEnumValue(k, index, &found, &value.type, &bytes))
        return static_cast<LONG>(e);
      value.data.assign(bytes.begin(), bytes.end());
      const LONG r = CopyNameOut(found, name, nameChars);
      if (r != ERROR_SUCCESS) return r;
      return CopyValueOut(value, type, data, dataSize);
    });
  }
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
  if (machine().UsesReal(sim::Facility::Registry))
    return machine().RealKeys().Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  return machine().CloseKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
