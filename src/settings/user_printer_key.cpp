// The per-user key of a queue's restricted-user settings, named by the queue's
// VXRestrictedUserGuid: HKEY_CURRENT_USER\Software\Corvantis\<guid>.
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/allocator.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr const WCHAR* kMakerKey = u"Software\\Corvantis";
// A GUID is read as at most 259 characters.
constexpr size_t kGuidChars = 259;
// The user key is opened only to query, set and create subkeys; no handle from here can delete or
// enumerate.
constexpr REGSAM kUserKeyAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// The spooler and the print isolation host do not create keys in the user's hive.
bool InSpoolerProcess() {
  WCHAR image[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, image, MAX_PATH);
  // GetModuleFileNameW returns MAX_PATH when it truncates, so the length is bounded by both n and
  // MAX_PATH.
  std::u16string name(image, platform::BoundedLength(image, n < MAX_PATH ? n : MAX_PATH));
  // The path is case-folded before the search, and a match anywhere in it counts.
  for (auto& c : name) c = platform::FoldCase(c);
  return name.find(u"SPOOLSV.EXE") != std::u16string::npos ||
         name.find(u"PRINTISOLATIONHOST.EXE") != std::u16string::npos;
}

}  // namespace

// Reads VXRestrictedUserGuid under the VXPresetRoot printer data, up to 259 characters.
bool CVXCommon::ReadRestrictedUserGuid(HANDLE printer, std::u16string* guid) {
  std::u16string text;
  if (!ReadPrinterText(printer, u"VXPresetRoot", u"VXRestrictedUserGuid", kGuidChars, &text))
    return false;
  // The identifier names one key below ours; anything that would reach elsewhere is refused.
  if (text.empty() || text.find(u'\\') != std::u16string::npos) return false;
  *guid = std::move(text);
  return true;
}

// Without create, or inside the spooler or print isolation host, the key is only opened; otherwise
// it is created when missing. disposition is written only on success, and a plain open reports
// REG_OPENED_EXISTING_KEY. The caller closes the returned key.
HKEY CVXCommon::OpenUserPrinterKey(HANDLE printer, bool create, DWORD* disposition) {
  std::u16string guid;
  if (!ReadRestrictedUserGuid(printer, &guid)) return nullptr;
  const std::u16string path = std::u16string(kMakerKey) + u"\\" + guid;
  HKEY key = nullptr;
  DWORD made = REG_OPENED_EXISTING_KEY;
  if (!create || InSpoolerProcess()) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, kUserKeyAccess, &key) != ERROR_SUCCESS)
      return nullptr;
  } else {
    DWORD options = REG_OPTION_NON_VOLATILE;
    // On a client session port the queue's key is made volatile. Its parent is created first as
    // non-volatile; a failure there is ignored and left for the next create to report.
    if (IsClientSessionPort(printer)) {
      // The parent stays; only the queue's key goes with the session.
      HKEY parent = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, kMakerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          kUserKeyAccess, nullptr, &parent, nullptr) == ERROR_SUCCESS)
        RegCloseKey(parent);
      options = REG_OPTION_VOLATILE;
    }
    // made receives REG_CREATED_NEW_KEY when this call created the queue's key.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, options, kUserKeyAccess,
                        nullptr, &key, &made) != ERROR_SUCCESS)
      return nullptr;
  }
  if (disposition) *disposition = made;
  return key;
}

// Copies AppName bytes up to the first zero byte, at most size-1 of them, and always terminates
// the buffer. With size 4 and stored "abcdef", buffer gets "abc". The key is never created here.
bool CVXCommon::ReadAppName(HANDLE printer, char* buffer, DWORD size) {
  if (!buffer || size == 0) return false;
  HKEY key = OpenUserPrinterKey(printer, false, nullptr);
  if (!key) return false;
  std::vector<BYTE> data;
  const bool ok = ReadRegistryBytes(key, u"AppName", &data, nullptr, kMaxValueBytes);
  RegCloseKey(key);
  if (!ok) return false;
  size_t n = 0;
  while (n < data.size() && n + 1 < size && data[n] != 0) ++n;
  std::memcpy(buffer, data.data(), n);
  buffer[n] = 0;
  return true;
}

bool CVXCommon::WriteAppName(HANDLE printer, const char* name) {
  if (!name) return false;
  HKEY key = OpenUserPrinterKey(printer, true, nullptr);
  if (!key) return false;
  const size_t length = std::strlen(name);
  // The narrow name is stored as REG_BINARY, including its terminator, as length+1 bytes.
  const bool ok =
      length < kMaxValueBytes &&
      RegSetValueExW(key, u"AppName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(name),
                     static_cast<DWORD>(length + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Opens the user key, creating it when allowed. When the key is new, or ShowJobStorageDlg cannot
// be read, the value 1 is written and read back. The write is judged only by that read-back. bytes
// receives a Record block from the allocator hook, and created tells whether the key was new.
bool CVXCommon::GetJobStorageDialogFlag(HANDLE printer, BYTE** bytes, DWORD* size, bool* created) {
  if (!bytes || !size) return false;
  *bytes = nullptr;
  *size = 0;
  DWORD disposition = 0;
  HKEY key = OpenUserPrinterKey(printer, true, &disposition);
  if (!key) return false;
  const bool isNew = disposition == REG_CREATED_NEW_KEY;
  std::vector<BYTE> data;
  const BYTE shown = 1;
  bool read = !isNew && ReadRegistryBytes(key, u"ShowJobStorageDlg", &data, nullptr);
  if (!read) {
    RegSetValueExW(key, u"ShowJobStorageDlg", 0, REG_BINARY, &shown, 1);
    read = ReadRegistryBytes(key, u"ShowJobStorageDlg", &data, nullptr);
  }
  // An empty stored value counts as failure.
  const bool ok = read && !data.empty();
  RegCloseKey(key);
  if (!ok) return false;
  auto* out = static_cast<BYTE*>(Allocate(data.size(), AllocKind::Record));
  if (!out) return false;
  std::memcpy(out, data.data(), data.size());
  *bytes = out;
  *size = static_cast<DWORD>(data.size());
  if (created) *created = isNew;
  return true;
}

}  // namespace kv
