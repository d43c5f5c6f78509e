/*
 * Gives access to the current user's printer policy values, by name or by index into kPolicyNames.
 * Attach must run first: it makes the store, and any earlier store is replaced. Each index
 * overload maps the index to a name, failing with ERROR_INVALID_PARAMETER when it is out of range,
 * and then calls the name overload. Each name overload forwards to the store, failing with
 * ERROR_INVALID_DATA when there is none.
 */
#include "settings/print_policy_helper.h"

#include "platform/last_error.h"
#include "settings/user_policy_store.h"

namespace kv {

LPCWSTR PolicyName(int index) {
  // Negative indexes are rejected before the cast, so they cannot wrap to a large size.
  if (index < 0 || static_cast<size_t>(index) >= kPolicyNames.size()) return nullptr;
  return kPolicyNames[static_cast<size_t>(index)];
}

namespace {

// An index outside the table is no policy at all.
LPCWSTR NameOrFail(int index) {
  LPCWSTR name = PolicyName(index);
  if (!name) SetLastError(ERROR_INVALID_PARAMETER);
  return name;
}

}  // namespace

DeviceSettings* PrintPolicyHelper::Store() const {
  if (!store_) SetLastError(ERROR_INVALID_DATA);
  return store_.get();
}

bool PrintPolicyHelper::ReadDword(LPCWSTR name, DWORD* value) {
  DeviceSettings* store = Store();
  return store && store->ReadDword(name, value);
}
bool PrintPolicyHelper::ReadDword(int index, DWORD* value) {
  LPCWSTR name = NameOrFail(index);
  return name && ReadDword(name, value);
}
bool PrintPolicyHelper::ReadString(LPCWSTR name, std::u16string* text) {
  DeviceSettings* store = Store();
  return store && store->ReadString(name, text);
}
bool PrintPolicyHelper::ReadString(int index, std::u16string* text) {
  LPCWSTR name = NameOrFail(index);
  return name && ReadString(name, text);
}
bool PrintPolicyHelper::WriteDword(LPCWSTR name, DWORD value) {
  DeviceSettings* store = Store();
  return store && store->WriteDword(name, value);
}
bool PrintPolicyHelper::WriteDword(int index, DWORD value) {
  LPCWSTR name = NameOrFail(index);
  return name && WriteDword(name, value);
}
bool PrintPolicyHelper::WriteString(LPCWSTR name, LPCWSTR text) {
  DeviceSettings* store = Store();
  return store && store->WriteString(name, text);
}
bool PrintPolicyHelper::WriteString(int index, LPCWSTR text) {
  LPCWSTR name = NameOrFail(index);
  return name && WriteString(name, text);
}
bool PrintPolicyHelper::DeleteValue(LPCWSTR name) {
  DeviceSettings* store = Store();
  return store && store->DeleteValue(name);
}
bool PrintPolicyHelper::DeleteValue(int index) {
  LPCWSTR name = NameOrFail(index);
  return name && DeleteValue(name);
}

bool PrintPolicyHelper::Attach(HANDLE printer) {
  // If the object is not made, store_ is null. Attach then returns false, and every later call
  // fails through Store.
  store_.reset(NewObject<CurrentUserPrinterSettings>(printer));
  return store_ != nullptr;
}

}  // namespace kv
