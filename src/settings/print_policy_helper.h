// Reads and writes the managed-printing policies of a queue by name or by their index in the
// policy table. Without a store every operation answers false.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "diagnostics/allocator.h"
#include "settings/device_settings.h"

namespace kv {

inline constexpr std::array<const WCHAR*, 15> kPolicyNames = {
    u"ManagedGrayscale",        u"ManagedDuplex",         u"ManagedEconomode",
    u"ManagedPrivatePrint",     u"ManagedPPPin",          u"ManagedOfficeInkSetting",
    u"ManagedBrinklineQAC",     u"QuilServicesTab",       u"QuilOnlineDiag",
    u"QuilOnlineSupport",       u"QuilOnlineProdManuals", u"QuilOnlineDriverUpdates",
    u"QuilOnlineOrderSupplies", u"QuilDisableColor",      u"QuilUpdatePolicy",
};
inline constexpr int kPolicyDisableColor = 13;

// The name of a policy index; null outside the table.
LPCWSTR PolicyName(int index);

// Stores are objects of the allocator hook.
struct DeviceSettingsDeleter {
  void operator()(DeviceSettings* store) const { DeleteObject(store); }
};
using DeviceSettingsPtr = std::unique_ptr<DeviceSettings, DeviceSettingsDeleter>;

class PrintPolicyHelper {
 public:
  PrintPolicyHelper() = default;
  // Takes a store made with NewObject.
  explicit PrintPolicyHelper(DeviceSettingsPtr store) : store_(std::move(store)) {}
  virtual ~PrintPolicyHelper() = default;
  PrintPolicyHelper(const PrintPolicyHelper&) = delete;
  PrintPolicyHelper& operator=(const PrintPolicyHelper&) = delete;

  virtual bool ReadDword(LPCWSTR name, DWORD* value);
  virtual bool ReadDword(int index, DWORD* value);
  virtual bool ReadString(LPCWSTR name, std::u16string* text);
  virtual bool ReadString(int index, std::u16string* text);
  virtual bool WriteDword(LPCWSTR name, DWORD value);
  virtual bool WriteDword(int index, DWORD value);
  virtual bool WriteString(LPCWSTR name, LPCWSTR text);
  virtual bool WriteString(int index, LPCWSTR text);
  virtual bool DeleteValue(LPCWSTR name);
  virtual bool DeleteValue(int index);
  // Makes the queue's store the helper's own; true when the object could be made.
  virtual bool Attach(HANDLE printer);

  bool HasStore() const { return store_ != nullptr; }

 private:
  // The store, or null with the last error set.
  DeviceSettings* Store() const;

  DeviceSettingsPtr store_;
};

}  // namespace kv
