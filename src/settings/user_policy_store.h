// The current user's policy store of one queue: the subkey UserPolicyStore of the user's key of
// the queue, where the management components and the settings interface keep print policies.
#pragma once

#include <string>

#include "platform/registry.h"
#include "settings/device_settings.h"

namespace kv {

class CurrentUserPrinterSettings : public DeviceSettings {
 public:
  // Opens the store, creating the subkey when missing. The user's key of the queue itself is
  // never created here: its first creation is what tells the settings code a user is new.
  explicit CurrentUserPrinterSettings(HANDLE printer);
  ~CurrentUserPrinterSettings() override;
  CurrentUserPrinterSettings(const CurrentUserPrinterSettings&) = delete;
  CurrentUserPrinterSettings& operator=(const CurrentUserPrinterSettings&) = delete;

  bool WriteString(LPCWSTR name, LPCWSTR text) override;
  bool WriteDword(LPCWSTR name, DWORD value) override;
  bool ReadString(LPCWSTR name, std::u16string* text) override;
  bool ReadDword(LPCWSTR name, DWORD* value) override;
  bool DeleteValue(LPCWSTR name) override;

  bool IsOpen() const { return key_ != nullptr; }
  // The result of the last registry call made for this store.
  LONG LastError() const { return lastError_; }
  // True when opening the store created it: the user had no policies for the queue before.
  bool JustCreated() const { return justCreated_; }

 private:
  // Records a registry result as the store's and, on failure, the thread's last error.
  LONG Note(LONG result);

  HKEY key_ = nullptr;
  LONG lastError_ = ERROR_SUCCESS;
  bool justCreated_ = false;
};

}  // namespace kv
