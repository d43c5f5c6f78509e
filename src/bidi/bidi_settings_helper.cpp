// The helper's set-up, names, results and the device-id store.
#include "bidi/bidi_settings_helper.h"

#include "bidi/bidi_keys.h"
#include "common/tandor_exception.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "settings/environment.h"

namespace kv {

namespace {

// Cap used by Left() on the stored printer name before the printer is reopened.
constexpr size_t kMaxPrinterNameChars = 259;

}  // namespace

CTandorBidiSettingsHelper::~CTandorBidiSettingsHelper() {
  // A missing "KillMiniInstaller" must not leave a destructor by an exception.
  try {
    // setupReady_ marks that setup went through; only then is the unload step run.
    if (setupReady_) UnloadSetupModule();
  } catch (...) {
  }
  // The module handle is freed and nulled even when the unload step threw.
  if (setupModule_) {
    FreeLibrary(setupModule_);
    setupModule_ = nullptr;
  }
  FreeResults();
}

// A null handle raises 87. The handle and key count are kept even when the helper turns out
// disabled; names are added only when enabled_ is set and HasBidiComponents agrees, and a false
// answer clears enabled_.
bool CTandorBidiSettingsHelper::Setup(HANDLE printer) {
  if (!printer) KV_RAISE(ERROR_INVALID_PARAMETER);
  keyCount_ = static_cast<int>(bidi::kBidiKeys.size());
  printerHandle_ = printer;
  if (!enabled_ || !HasBidiComponents()) {
    enabled_ = false;
    return false;
  }
  // Names are not cleared first, so each call appends one name per key, and AddName raises 87 once
  // 115 are held.
  for (const auto& key : bidi::kBidiKeys) AddName(CTandorString(key.name));
  return true;
}

CTandorString CTandorBidiSettingsHelper::GetName(int index) const {
  // Negative or out-of-range indexes give an empty name rather than raising.
  if (index < 0 || index >= nameCount_ || index >= static_cast<int>(kBidiMaxNames)) return {};
  return names_[index];
}

void CTandorBidiSettingsHelper::AddName(const CTandorString& name) {
  // An empty name is the clear command: every slot is emptied and the count reset.
  if (name.IsEmpty()) {
    for (auto& n : names_) n.Empty();
    nameCount_ = 0;
    return;
  }
  if (nameCount_ < 0 || nameCount_ >= static_cast<int>(kBidiMaxNames))
    KV_RAISE(ERROR_INVALID_PARAMETER);
  names_[nameCount_++] = name;
}

void CTandorBidiSettingsHelper::SetResults(bidi::BidiResult* results) {
  // Passing the list already held does nothing, so that list is not freed and then kept.
  if (results == results_) return;
  bidi::FreeResultList(results_);
  results_ = results;
}

void CTandorBidiSettingsHelper::CopyResults(const bidi::BidiResult* list) {
  // The copy is made before the old list is freed, so a failed copy raises and leaves results_
  // unchanged; the copy runs in reverse order.
  bidi::BidiResult* copy = bidi::CopyResultList(list);
  SetResults(copy);
}

void CTandorBidiSettingsHelper::FreeResults() {
  bidi::FreeResultList(results_);
  results_ = nullptr;
}

bidi::HookText CTandorBidiSettingsHelper::FormatOid(const BYTE* bytes, int count) const {
  return bidi::FormatOid(bytes, count);
}

void CTandorBidiSettingsHelper::StoreValue(const BYTE* bytes, DWORD length, BYTE type,
                                           bidi::BidiResult* record) const {
  bidi::StoreValue(bytes, length, type, record);
}

bool CTandorBidiSettingsHelper::IsPrintable(const BYTE* bytes, size_t length) const {
  return bidi::IsPrintable(bytes, length);
}

int32_t CTandorBidiSettingsHelper::WideByteLength(const WCHAR* text) const {
  return bidi::WideByteLength(text);
}

bidi::HookText CTandorBidiSettingsHelper::OidForName(const CTandorString& name) const {
  if (name.IsEmpty()) KV_RAISE(ERROR_INVALID_DATA);
  for (const auto& key : bidi::kBidiKeys) {
    // Exact, case-sensitive match; the identifier bytes come from the key and the enterprise
    // number, and key.arcCount says how many of them to format.
    if (name.View() != key.name) continue;
    const auto bytes = bidi::OidBytes(key, bidi::EnterpriseNumber());
    return FormatOid(bytes.data(), key.arcCount);
  }
  // An unknown name gives null, which NewResult stores as a null identifier.
  return nullptr;
}

bool CTandorBidiSettingsHelper::BuildResults() {
  // The old results go first, so a throw later in this method leaves the helper with none.
  FreeResults();
  bidi::BidiResult* list = nullptr;
  try {
    for (int i = 0; i < nameCount_ && i < static_cast<int>(kBidiMaxNames); ++i) {
      if (names_[i].IsEmpty()) continue;
      const bidi::HookText oid = OidForName(names_[i]);
      bidi::BidiResult* record = bidi::NewResult(names_[i], oid.get());
      // Front insertion gives the list in reverse name order; empty slots were skipped above.
      record->next = list;
      list = record;
    }
  } catch (...) {
    bidi::FreeResultList(list);
    throw;
  }
  SetResults(list);
  // True when at least one record was built.
  return results_ != nullptr;
}

bool CTandorBidiSettingsHelper::StoreDeviceId() {
  if (!printerHandle_) return false;
  const bidi::BidiResult* record = results_;
  while (record && !(record->name == u"DEVICE_ID")) record = record->next;
  if (!record) return false;
  const DWORD size =
      record->value && record->valueLength > 0 ? static_cast<DWORD>(record->valueLength) : 0;
  const BYTE* data = size ? record->value : nullptr;
  DWORD error = SetPrinterDataW(printerHandle_, u"VXSTSSTR", REG_BINARY, data, size);
  if (error == ERROR_SUCCESS) return true;
  // Only access denied leads to a retry, with a handle opened for all access; any other error is
  // final.
  if (error != ERROR_ACCESS_DENIED) return false;
  // A handle with every right is asked for only outside the spooler and its isolation host:
  // there the plug-in runs with the service's rights, not the user's.
  Environment& environment = TheEnvironment();
  if (environment.IsSpoolerProcess() || environment.IsPrintIsolationHostProcess()) return false;
  const CTandorString name = printerName_.Left(kMaxPrinterNameChars);
  if (name.IsEmpty()) return false;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE full = nullptr;
  if (!OpenPrinterW(name.c_str(), &full, &defaults) || !full) return false;
  error = SetPrinterDataW(full, u"VXSTSSTR", REG_BINARY, data, size);
  // The reopened handle is closed right after the write, whether or not the write succeeded.
  ClosePrinter(full);
  return error == ERROR_SUCCESS;
}

}  // namespace kv
