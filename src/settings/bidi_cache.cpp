/*
 * Looks a named value up in four stores in a fixed order and hands back the first non-empty one as
 * a new zero-filled record. The printer-data and registry readers each fill a std::vector, and
 * Found::Take copies it into a record from the diagnostics allocator and writes the caller's
 * out-parameters. Stores after the first are searched only when the restricted user's GUID can be
 * read, since two of them are registry paths built from it.
 */
#include "settings/bidi_cache.h"

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/allocator.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr const WCHAR* kCacheKey = u"PrinterDriverData\\BidiCache";
constexpr size_t kPathChars = 259;

bool IsText(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A zero-filled record holding the value; text gets room for a whole terminator.
BYTE* NewRecord(const std::vector<BYTE>& value, DWORD type) {
  size_t room = value.size();
  // A text value gets one pad byte when its length is odd, plus two zero bytes, so the terminator
  // sits on a whole character: 5 bytes become a record of 8, with bytes 6 and 7 zero.
  if (IsText(type)) room += (value.size() & 1) + 2;
  if (room > kMaxValueBytes) return nullptr;
  auto* record = static_cast<BYTE*>(Allocate(room, AllocKind::Record));
  if (!record) return nullptr;
  std::memset(record, 0, room);
  std::memcpy(record, value.data(), value.size());
  return record;
}

struct Found {
  BYTE** data;
  DWORD* size;
  DWORD* type;
  // An empty value is not an answer: the search goes on to the next store.
  bool Take(const std::vector<BYTE>& value, DWORD type) const {
    BYTE* record = value.empty() ? nullptr : NewRecord(value, type);
    if (!record) return false;
    *data = record;
    // The size reported is the value's own, without the padding.
    if (this->size) *this->size = static_cast<DWORD>(value.size());
    if (this->type) *this->type = type;
    return true;
  }
};

bool FromPrinterData(HANDLE printer, LPCWSTR key, LPCWSTR name, const Found& out) {
  std::vector<BYTE> value;
  DWORD type = REG_BINARY;
  return ReadPrinterBytes(printer, key, name, &value, &type) && out.Take(value, type);
}

bool FromRegistry(HKEY root, const std::u16string& path, REGSAM access, LPCWSTR name,
                  const Found& out) {
  if (path.size() > kPathChars) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
  std::vector<BYTE> value;
  DWORD type = REG_BINARY;
  const bool found = ReadRegistryBytes(key, name, &value, &type) && out.Take(value, type);
  RegCloseKey(key);
  return found;
}

}  // namespace

BidiCache::~BidiCache() {
  if (owns_ && printer_) ClosePrinter(printer_);
}

bool BidiCache::GetCachedValue(LPCWSTR name, BYTE** data, DWORD* size, DWORD* type) const {
  if (!printer_ || !name || !data) return false;
  *data = nullptr;
  const Found out{data, size, type};
  if (FromPrinterData(printer_, kCacheKey, name, out)) return true;
  std::u16string guid;
  if (!CVXCommon::ReadRestrictedUserGuid(printer_, &guid)) return false;
  const std::u16string userPath = u"Software\\Corvantis\\" + guid + u"\\VXBIDIInfo";
  // After the cached key, the search goes to the user's hive under the GUID path, then the
  // printer's data with no key, then the default user's copy, which is opened read-only.
  return FromRegistry(HKEY_CURRENT_USER, userPath, KEY_ALL_ACCESS, name, out) ||
         FromPrinterData(printer_, nullptr, name, out) ||
         FromRegistry(HKEY_USERS, u".DEFAULT\\" + userPath, KEY_READ, name, out);
}

}  // namespace kv
