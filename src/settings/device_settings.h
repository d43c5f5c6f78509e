// Named settings values of a device, as the management components and the settings interface
// share them. Every operation answers true on success.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace kv {

class DeviceSettings {
 public:
  virtual ~DeviceSettings() = default;
  virtual bool WriteString(LPCWSTR name, LPCWSTR text) = 0;
  virtual bool WriteDword(LPCWSTR name, DWORD value) = 0;
  virtual bool ReadString(LPCWSTR name, std::u16string* text) = 0;
  virtual bool ReadDword(LPCWSTR name, DWORD* value) = 0;
  virtual bool DeleteValue(LPCWSTR name) = 0;
};

}  // namespace kv
