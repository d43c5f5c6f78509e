/*
 * Looks up the maker's enterprise number in the local machine settings on every call, accepting
 * only a four-byte REG_DWORD from 1 to 255 and otherwise the default. OidBytes writes that number
 * wherever a key's arcs hold kEnterpriseArc.
 */
#include "bidi/bidi_keys.h"

#include <optional>
#include <vector>

#include "platform/registry.h"
#include "settings/value_reads.h"

namespace kv::bidi {

BYTE EnterpriseNumber() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnterpriseKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return kDefaultEnterpriseNumber;
  std::vector<BYTE> data;
  DWORD type = 0;
  std::optional<BYTE> number;
  if (ReadRegistryBytes(key, kEnterpriseValue, &data, &type, 4) && type == REG_DWORD &&
      data.size() == 4) {
    // The four bytes are assembled little-endian, so 2A 00 00 00 gives 42.
    const DWORD value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
    if (value >= 1 && value <= 255) number = static_cast<BYTE>(value);
  }
  RegCloseKey(key);
  return number.value_or(kDefaultEnterpriseNumber);
}

std::array<BYTE, kMaxOidArcs> OidBytes(const BidiKey& key, BYTE enterprise) {
  std::array<BYTE, kMaxOidArcs> bytes{};
  for (int i = 0; i < key.arcCount && i < static_cast<int>(kMaxOidArcs); ++i)
    bytes[i] = key.arcs[i] == kEnterpriseArc ? enterprise : static_cast<BYTE>(key.arcs[i]);
  return bytes;
}

}  // namespace kv::bidi
