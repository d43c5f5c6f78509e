// Facts about the queue from printer data, the spooler and the machine registry.
#include <vector>

#include "platform/print_processors.h"
#include "platform/spooler.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr const WCHAR* kClusterKey = u"Cluster";
constexpr const WCHAR* kBorderlessFormsKey = u"Software\\Corvantis\\VX Unidrv\\Borderless Forms";

}  // namespace

// Only the presence of HKEY_LOCAL_MACHINE\Cluster counts. The key is closed as soon as it opens,
// and any failure to open reads as "not a node".
bool CVXCommon::IsClusterNode() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClusterKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// A queue counts as remote only when its level-4 info names a server and this machine is not a
// cluster node. A failed info read answers false.
bool CVXCommon::IsRemoteConnection(HANDLE printer) {
  std::vector<BYTE> block;
  if (!ReadPrinterInfo(printer, 4, &block)) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
  return !StringIn(block, info->pServerName).empty() && !IsClusterNode();
}

bool CVXCommon::IsClusterPrinter(HANDLE printer) {
  return PrinterFlagSet(printer, u"ClusterPrinter");
}

bool CVXCommon::IsQuillonPrinter(HANDLE printer) {
  return PrinterFlagSet(printer, u"QuillonPrinter");
}

// Uses two passes. The first call, with no buffer, must fail and report a size between 1 and
// kMaxValueBytes; the second fills a buffer of that size. A null or empty processor, or any
// failure, gives 0, the same answer as a processor with no datatypes.
DWORD CVXCommon::CountPrintProcessorDatatypes(LPCWSTR serverName, LPCWSTR printProcessor) {
  if (!printProcessor || !*printProcessor) return 0;
  DWORD needed = 0, returned = 0;
  if (EnumPrintProcessorDatatypesW(serverName, printProcessor, 1, nullptr, 0, &needed, &returned) ||
      needed == 0 || needed > kMaxValueBytes)
    return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintProcessorDatatypesW(serverName, printProcessor, 1, buffer.data(), needed, &needed,
                                    &returned))
    return 0;
  return returned;
}

// A zero-byte probe that succeeds or reports ERROR_MORE_DATA shows the value exists, so the delete
// runs only then. Any other probe result is returned unchanged, and a missing value is reported
// rather than deleted.
DWORD CVXCommon::DeletePrinterDataIfPresent(HANDLE printer, LPCWSTR valueName) {
  if (!printer || !valueName) return ERROR_INVALID_DATA;
  DWORD type = 0, needed = 0;
  const DWORD probe = GetPrinterDataW(printer, valueName, &type, nullptr, 0, &needed);
  if (probe != ERROR_SUCCESS && probe != ERROR_MORE_DATA) return probe;
  return DeletePrinterDataW(printer, valueName);
}

// Reads the Duplex value under DMCLockData\Printing, up to half of kMaxValueBytes, as text ending
// at its first null.
bool CVXCommon::ReadDeviceLock(HANDLE printer, std::u16string* text) {
  if (!printer || !text) return false;
  std::vector<BYTE> data;
  // An empty value counts as no lock.
  if (!ReadPrinterBytes(printer, u"DMCLockData\\Printing", u"Duplex", &data, nullptr,
                        kMaxValueBytes / 2) ||
      data.empty())
    return false;
  *text = TextOfValue(data.data(), data.size());
  return true;
}

bool CVXCommon::IsBorderlessForm(LPCWSTR formName) {
  // An empty name would ask for the key's default value.
  if (!formName || !*formName) return false;
  HKEY key = nullptr;
  // Opening by create makes the key when it is missing. After that, a form without a value of its
  // name answers false.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBorderlessFormsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  DWORD size = 0;
  // No data buffer is passed; a value with the form's name, of any type or content, is enough.
  const bool present =
      RegQueryValueExW(key, formName, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present;
}

}  // namespace kv
