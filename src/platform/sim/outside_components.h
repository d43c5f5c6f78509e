// Fakes of the maker's outside components that the plug-in calls: the secure-print encryption
// module, a serial-number module and the usage-data component. Each records its calls in
// order; tests and the kvrend command read them back.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace sim {

struct EncryptionCall {
  HANDLE printer = nullptr;
  std::u16string path;
  std::u16string key;
  std::string fileBytes;  // what the file held when the module was called
};

struct SerialNumberCall {
  std::u16string port;
  DWORD zero = 0;
  DWORD network = 0;
  DWORD size = 0;
};

struct OutsideComponents {
  std::vector<EncryptionCall> encryption;
  BOOL encryptionResult = TRUE;
  std::vector<SerialNumberCall> serialNumber;
  std::u16string serialAnswer = u"SN0123456789";
  bool serialFillsBuffer = false;  // writes all 512 bytes without a terminator
  // The usage-data component's calls, one line each ("SetItemText 0 9999999999#Model").
  std::vector<std::string> usage;
};

// Puts the module file into the driver's folder and registers its export. With the real modules
// backend the file is the component DLL of the Windows build instead (see real_components.h).
void InstallEncryptionModule(std::u16string_view path);
// A serial-number module exporting `function`; the DLL of the Windows build exports
// kRealSerialNumberFunction, so another name keeps the in-process fake.
inline constexpr const char* kRealSerialNumberFunction = "GetSerial";
void InstallSerialNumberModule(std::u16string_view path, const std::string& function);

// The components' exported functions, which their DLLs forward to: each records its call.
BOOL FakeEncryptFileAndPrint(HANDLE printer, LPCWSTR path, LPCWSTR key);
BOOL FakeSerialNumber(LPCWSTR port, DWORD zero, DWORD network, void** buffer, DWORD size);
// Registers the usage-data component with the machine's COM runtime.
void InstallUsageDataComponent();

}  // namespace sim
