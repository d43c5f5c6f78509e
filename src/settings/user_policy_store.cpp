/*
 * Implements the current user's policy store for one queue over a registry key. The constructor
 * resolves the queue's restricted-user GUID, opens the user's key of the queue without creating
 * it, and opens or creates the UserPolicyStore subkey, whose handle stays open until destruction.
 * Every read, write and delete first needs that handle. Each registry result goes through Note, so
 * LastError shows the latest call and failures also set the thread's last error. Type and size
 * checks done outside a registry call set only the thread's last error.
 */
#include "settings/user_policy_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/last_error.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr const WCHAR* kStoreKey = u"UserPolicyStore";
constexpr DWORD kDeleteProbeBytes = 256;

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

}  // namespace

CurrentUserPrinterSettings::CurrentUserPrinterSettings(HANDLE printer) {
  std::u16string guid;
  // Without a printer or a readable GUID, the store stays closed with ERROR_INVALID_DATA recorded.
  if (!printer || !CVXCommon::ReadRestrictedUserGuid(printer, &guid)) {
    lastError_ = ERROR_INVALID_DATA;
    return;
  }
  const std::u16string userKey = u"Software\\Corvantis\\" + guid;
  HKEY parent = nullptr;
  // Only opens: a missing user key leaves the store closed, with the open's result recorded.
  if (Note(RegOpenKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, KEY_ALL_ACCESS, &parent)) !=
      ERROR_SUCCESS)
    return;
  DWORD disposition = 0;
  HKEY key = nullptr;
  if (Note(RegCreateKeyExW(parent, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &key, &disposition)) == ERROR_SUCCESS) {
    key_ = key;
    // REG_CREATED_NEW_KEY here means the subkey did not exist before this object opened it.
    justCreated_ = disposition == REG_CREATED_NEW_KEY;
  }
  // The subkey's handle stays valid after its parent is closed.
  RegCloseKey(parent);
}

CurrentUserPrinterSettings::~CurrentUserPrinterSettings() {
  if (key_) RegCloseKey(key_);
}

LONG CurrentUserPrinterSettings::Note(LONG result) {
  lastError_ = result;
  if (result != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(result));
  return result;
}

bool CurrentUserPrinterSettings::WriteString(LPCWSTR name, LPCWSTR text) {
  if (!key_ || !name || !text) return Note(ERROR_INVALID_DATA), false;
  size_t length = 0;
  while (text[length]) ++length;
  // The cap keeps length*2+2 within kMaxValueBytes. For example, "ab" is written as 6 bytes,
  // terminator included.
  if (length >= kMaxValueBytes / 2) return Note(ERROR_INVALID_DATA), false;
  const auto bytes = static_cast<DWORD>(length * 2 + 2);
  return Note(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes)) ==
         ERROR_SUCCESS;
}

bool CurrentUserPrinterSettings::WriteDword(LPCWSTR name, DWORD value) {
  if (!key_ || !name) return Note(ERROR_INVALID_DATA), false;
  BYTE bytes[4];
  // The number is stored in the machine's byte order under REG_DWORD.
  std::memcpy(bytes, &value, 4);
  return Note(RegSetValueExW(key_, name, 0, REG_DWORD, bytes, 4)) == ERROR_SUCCESS;
}

bool CurrentUserPrinterSettings::ReadDword(LPCWSTR name, DWORD* value) {
  if (!key_ || !name || !value) return Note(ERROR_INVALID_DATA), false;
  BYTE bytes[4] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof bytes;
  // A value longer than 4 bytes fails here with ERROR_MORE_DATA.
  if (Note(RegQueryValueExW(key_, name, nullptr, &type, bytes, &size)) != ERROR_SUCCESS)
    return false;
  // A shorter value would leave bytes of our own in the number.
  if ((type != REG_DWORD && type != REG_DWORD_BIG_ENDIAN) || size != sizeof bytes) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Taken as stored: the writers of big-endian policies expect them unswapped.
  std::memcpy(value, bytes, sizeof bytes);
  return true;
}

bool CurrentUserPrinterSettings::ReadString(LPCWSTR name, std::u16string* text) {
  if (!key_ || !name || !text) return Note(ERROR_INVALID_DATA), false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // This probe passes no buffer and asks only for the type and size. ERROR_MORE_DATA is accepted
  // as well as success.
  const LONG probe = Note(RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size));
  if (probe != ERROR_SUCCESS && probe != ERROR_MORE_DATA) return false;
  // Empty values, values over kMaxValueBytes, and values that are not REG_SZ or REG_EXPAND_SZ are
  // refused.
  if (size == 0 || size > kMaxValueBytes || !IsTextType(type)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::vector<BYTE> data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  DWORD read = size;
  // The type is checked again after the real read, because the value may change between the two
  // queries. read may come back smaller than size.
  if (Note(RegQueryValueExW(key_, name, nullptr, &type, data.data(), &read)) != ERROR_SUCCESS)
    return false;
  if (!IsTextType(type)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Not expanded: the writer's text comes back as it stands.
  *text = TextOfValue(data.data(), std::min<size_t>(read, data.size()));
  return true;
}

bool CurrentUserPrinterSettings::DeleteValue(LPCWSTR name) {
  if (!key_ || !name) return Note(ERROR_INVALID_DATA), false;
  // The 256-byte buffer only tests that the value exists; a larger value reports ERROR_MORE_DATA
  // and still counts as present. Any other result, such as a missing value, returns false without
  // deleting.
  BYTE probe[kDeleteProbeBytes];
  DWORD size = sizeof probe;
  const LONG seen = Note(RegQueryValueExW(key_, name, nullptr, nullptr, probe, &size));
  if (seen != ERROR_SUCCESS && seen != ERROR_MORE_DATA) return false;
  return Note(RegDeleteValueW(key_, name)) == ERROR_SUCCESS;
}

}  // namespace kv
