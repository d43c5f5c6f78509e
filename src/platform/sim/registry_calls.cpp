// The registry calls over the simulated machine's hives.
#include <cstring>
#include <iterator>

#include "platform/registry.h"
#include "platform/sim/machine.h"
#include "platform/sim/real_registry.h"

using sim::KeyPtr;
using sim::machine;

namespace {

// Copies a found value out with the platform's size rules: no buffer reports the size;
// a buffer too small gets ERROR_MORE_DATA and the size, and is left untouched.
LONG CopyValueOut(const sim::RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // A buffer without a size pointer is refused before anything is written, the type included.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (type) *type = value.type;
  const DWORD size = static_cast<DWORD>(value.data.size());
  // With no size pointer, only the type is reported.
  if (!dataSize) return ERROR_SUCCESS;
  if (!data) {
    *dataSize = size;
    return ERROR_SUCCESS;
  }
  // Example: a 10-byte value with *dataSize of 4 sets *dataSize to 10 and returns ERROR_MORE_DATA,
  // leaving data unchanged.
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
  // Example: the name "Abc" needs 4 characters. With *chars of 3 the call returns ERROR_MORE_DATA
  // and sets 4. With 4 it copies "Abc" plus the terminator and sets *chars to 3.
  if (*chars < name.size() + 1) {
    *chars = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  // Copies two bytes per char16_t.
  std::memcpy(out, name.data(), name.size() * 2);
  out[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

std::u16string_view NameOf(LPCWSTR name) {
  return platform::View(name);
}

// Runs a call on the key behind a handle, with the machine locked: `onHost` on the host's key
// when the registry is the host's own (its tree made on first use), else `onSim` on the
// simulated key. An invalid or deleted handle answers its error instead.
template <typename OnHost, typename OnSim>
LONG OnKey(HKEY handle, OnHost&& onHost, OnSim&& onSim) {
  // One machine lock covers the backend choice, the handle lookup and the callback.
  auto guard = machine().lock();
  DWORD error = ERROR_SUCCESS;
  if (machine().UsesReal(sim::Facility::Registry)) {
    // The host tree is made here on the first registry call. A failure to make it becomes that
    // call's error.
    if ((error = machine().StartRealRegistry())) return static_cast<LONG>(error);
    sim::RealRegistry& real = machine().RealKeys();
    sim::HostKey key = 0;
    if ((error = real.Resolve(handle, &key))) return static_cast<LONG>(error);
    return onHost(real, key);
  }
  KeyPtr key = machine().ResolveKey(handle, &error);
  if (!key) return static_cast<LONG>(error);
  return onSim(key);
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  // *result is cleared before any lookup, so it stays null on every failure.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return OnKey(
      key,
      [&](sim::RealRegistry& real, sim::HostKey base) -> LONG {
        sim::HostKey opened = 0;
        // The caller's access mask goes to the host open, and the opened key is adopted only on
        // success.
        const DWORD e = sim::HostRegOpen(base, std::u16string(NameOf(subKey)), access, &opened);
        if (!e) *result = real.Adopt(opened);
        return static_cast<LONG>(e);
      },
      [&](const KeyPtr& base) -> LONG {
        // An empty subKey yields no path parts, so FindKey returns base and the call opens a new
        // handle to the same key.
        KeyPtr found = sim::FindKey(base, NameOf(subKey));
        if (!found) return ERROR_FILE_NOT_FOUND;
        *result = machine().NewKeyHandle(found, access);
        return ERROR_SUCCESS;
      });
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM access, void*,
                     PHKEY result, LPDWORD disposition) {
  // Unlike RegOpenKeyExW, a null subKey is refused here.
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Only the volatile bit of options is read.
  const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
  bool created = false;
  DWORD error = ERROR_SUCCESS;
  // Both branches report through the shared created and error variables, so the disposition below
  // is derived the same way for either backend.
  const LONG r = OnKey(
      key,
      [&](sim::RealRegistry& real, sim::HostKey base) -> LONG {
        sim::HostKey made = 0;
        error = sim::HostRegCreate(base, std::u16string(NameOf(subKey)), isVolatile, access, &made,
                                   &created);
        if (!error) *result = real.Adopt(made);
        return static_cast<LONG>(error);
      },
      [&](const KeyPtr& base) -> LONG {
        KeyPtr made = sim::CreateKey(base, NameOf(subKey), isVolatile, &created, &error);
        if (!made) return static_cast<LONG>(error);
        *result = machine().NewKeyHandle(made, access);
        return ERROR_SUCCESS;
      });
  // Example: creating "A\B" where A exists and B does not reports REG_CREATED_NEW_KEY; when both
  // exist it reports REG_OPENED_EXISTING_KEY. On failure, disposition is left untouched.
  if (r == ERROR_SUCCESS && disposition)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return r;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  return OnKey(
      key,
      [&](sim::RealRegistry&, sim::HostKey k) -> LONG {
        // Read whole, so a short buffer is left as it was, as the simulated registry does.
        if (data && !dataSize) return ERROR_INVALID_PARAMETER;
        sim::RegistryValue value;
        // Host errors, such as a missing value, are returned unchanged.
        if (const DWORD e = sim::HostRegRead(k, valueName, &value.type, &value.data))
          return static_cast<LONG>(e);
        return CopyValueOut(value, type, data, dataSize);
      },
      [&](const KeyPtr& k) -> LONG {
        // The map compares names without case, so "Name" finds a value stored as "name".
        auto it = k->values.find(NameOf(valueName));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        return CopyValueOut(it->second, type, data, dataSize);
      });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  // Null data is accepted only with a zero size, which stores an empty value.
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  return OnKey(
      key,
      [&](sim::RealRegistry&, sim::HostKey k) -> LONG {
        return static_cast<LONG>(sim::HostRegWrite(k, valueName, type, data, dataSize));
      },
      [&](const KeyPtr& k) -> LONG {
        // operator[] adds a missing value, so the call either overwrites or adds.
        sim::RegistryValue& v = k->values[std::u16string(NameOf(valueName))];
        v.type = type;
        v.data.assign(data, data + dataSize);
        return ERROR_SUCCESS;
      });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return OnKey(
      key,
      [&](sim::RealRegistry&, sim::HostKey k) -> LONG {
        return static_cast<LONG>(sim::HostRegDeleteValue(k, valueName));
      },
      [&](const KeyPtr& k) -> LONG {
        auto it = k->values.find(NameOf(valueName));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        k->values.erase(it);
        return ERROR_SUCCESS;
      });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  // A null or empty name is refused before the handle is resolved, so this call can never delete
  // the base key itself.
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  return OnKey(
      key,
      [&](sim::RealRegistry&, sim::HostKey base) -> LONG {
        return static_cast<LONG>(sim::HostRegDeleteKey(base, std::u16string(NameOf(subKey))));
      },
      [&](const KeyPtr& base) -> LONG {
        // Walks every part but the last to reach the parent. For "A\B\C" it descends through A and
        // B and removes C.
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
        // Marking comes before erasing, so other holders of the key's shared pointer see it as
        // deleted.
        sim::MarkDeleted(it->second);
        parent->subkeys.erase(it);
        return ERROR_SUCCESS;
      });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR,
                   LPDWORD classChars, void*) {
  std::u16string found;
  const LONG r = OnKey(
      key,
      [&](sim::RealRegistry&, sim::HostKey k) -> LONG {
        return static_cast<LONG>(sim::HostRegEnumKey(k, index, &found));
      },
      [&](const KeyPtr& k) -> LONG {
        // Subkeys are indexed in the map's case-insensitive order. Each call steps from the start,
        // so the cost grows with index.
        if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
        // Returns the key's own name field, not the map key.
        found = std::next(k->subkeys.begin(), index)->second->name;
        return ERROR_SUCCESS;
      });
  if (r != ERROR_SUCCESS) return r;
  // No class names are kept, so a requested class length is reported as 0.
  if (classChars) *classChars = 0;
  return CopyNameOut(found, name, nameChars);
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
  std::u16string found;
  sim::RegistryValue value;
  const LONG r = OnKey(
      key,
      [&](sim::RealRegistry&, sim::HostKey k) -> LONG {
        return static_cast<LONG>(sim::HostRegEnumValue(k, index, &found, &value.type, &value.data));
      },
      [&](const KeyPtr& k) -> LONG {
        if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
        const auto it = std::next(k->values.begin(), index);
        found = it->first;
        value = it->second;
        return ERROR_SUCCESS;
      });
  if (r != ERROR_SUCCESS) return r;
  // The name is copied first. If it does not fit, the value is not copied, and ERROR_MORE_DATA
  // reports the name length.
  if (const LONG named = CopyNameOut(found, name, nameChars); named != ERROR_SUCCESS) return named;
  return CopyValueOut(value, type, data, dataSize);
}

LONG RegCloseKey(HKEY key) {
  auto guard = machine().lock();
  // With the real backend, closing a hive handle succeeds and leaves the hive open.
  if (machine().UsesReal(sim::Facility::Registry))
    return machine().RealKeys().Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  return machine().CloseKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
