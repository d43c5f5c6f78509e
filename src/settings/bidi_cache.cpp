#include "settings/bidi_cache.h"

#include <cstring>
#include <string>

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

// A zero-filled record for a value of size bytes; text gets room for a whole terminator.
struct ValueRecord {
  BYTE* data = nullptr;
  DWORD capacity = 0;

  bool Allocate(DWORD size, DWORD type) {
    size_t room = size;
    if (IsText(type)) room += (size & 1) + 2;
    if (room == 0 || room > kMaxValueBytes) return false;
    data = static_cast<BYTE*>(kv::Allocate(room, AllocKind::Record));
    if (!data) return false;
    std::memset(data, 0, room);
    capacity = static_cast<DWORD>(room);
    return true;
  }
  void Release() {
    void* p = data;
    kv::Release(&p, AllocKind::Record);
    data = nullptr;
  }
};

struct Found {
  BYTE** data;
  DWORD* size;
  DWORD* type;
  bool Take(ValueRecord& record, DWORD size, DWORD type) const {
    *data = record.data;
    if (this->size) *this->size = size;
    if (this->type) *this->type = type;
    return true;
  }
};

bool FromPrinterData(HANDLE printer, LPCWSTR key, LPCWSTR name, const Found& out) {
  DWORD type = REG_BINARY, needed = 0;
  const DWORD probe = key ? GetPrinterDataExW(printer, key, name, &type, nullptr, 0, &needed)
                          : GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
  ValueRecord record;
  if (probe != ERROR_MORE_DATA || needed == 0 || !record.Allocate(needed, type)) return false;
  DWORD got = 0;
  const DWORD read =
      key ? GetPrinterDataExW(printer, key, name, &type, record.data, record.capacity, &got)
          : GetPrinterDataW(printer, name, &type, record.data, record.capacity, &got);
  if (read == ERROR_SUCCESS) return out.Take(record, got, type);
  record.Release();
  return false;
}

bool FromRegistry(HKEY root, const std::u16string& path, REGSAM access, LPCWSTR name,
                  const Found& out) {
  if (path.size() > kPathChars) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_BINARY, size = 0;
  bool found = false;
  ValueRecord record;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
      record.Allocate(size, type)) {
    DWORD got = record.capacity;
    if (RegQueryValueExW(key, name, nullptr, &type, record.data, &got) == ERROR_SUCCESS)
      found = out.Take(record, got, type);
    else
      record.Release();
  }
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
  return FromRegistry(HKEY_CURRENT_USER, userPath, KEY_ALL_ACCESS, name, out) ||
         FromPrinterData(printer_, nullptr, name, out) ||
         FromRegistry(HKEY_USERS, u".DEFAULT\\" + userPath, KEY_READ, name, out);
}

}  // namespace kv
