// The spooler calls over the simulated machine's printers.
#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "platform/sim/info_packer.h"
#include "platform/sim/machine.h"
#include "platform/sim/printer_handles.h"
#include "platform/spooler.h"

using sim::KeyPtr;
using sim::machine;

namespace {

// When h is given it also receives the handle record, which the data setters use to check access.
sim::Printer* PrinterOf(HANDLE handle, sim::PrinterHandle** h = nullptr) {
  return sim::PrinterOfHandle(handle, h);
}

std::u16string FullName(const sim::PrinterConfig& c) {
  return sim::PrinterFullName(c);
}

}  // namespace

// *printer is nulled first, so every failure leaves it null. Without defaults, use access is
// requested, and a requested access of 0 is also treated as use. Administer access is refused when
// the printer's configuration disallows it.
BOOL OpenPrinterW(LPCWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = nullptr;
  auto guard = machine().lock();
  // A null name fails the same way as an unknown one.
  sim::Printer* p = printerName ? machine().FindPrinter(printerName) : nullptr;
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  const DWORD access = defaults ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
  if ((access & PRINTER_ACCESS_ADMINISTER) && !p->config.userMayAdminister) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *printer = machine().NewPrinterHandle(p->config.name, access ? access : PRINTER_ACCESS_USE);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  auto guard = machine().lock();
  // A handle the machine does not know fails with ERROR_INVALID_HANDLE.
  if (!machine().ClosePrinterHandle(printer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// needed is required because PackInfo reports the size through it when the buffer is too small.
// Levels other than 1, 2, 4 and 5 fail with ERROR_INVALID_LEVEL.
BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto guard = machine().lock();
  sim::Printer* p = PrinterOf(printer);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const sim::PrinterConfig& c = p->config;
  switch (level) {
    case 1:
      return sim::PackInfo<PRINTER_INFO_1W>(
          buffer, size, needed, [&](PRINTER_INFO_1W& i, sim::InfoStrings& str) {
            i.Flags = 0x00800000;  // icon: printer
            // The description joins the full name, the driver name and the location with commas.
            str(&i.pDescription, FullName(c) + u"," + c.driverName + u"," + c.location);
            str(&i.pName, FullName(c));
            str(&i.pComment, c.comment);
          });
    case 2:
      return sim::PackInfo<PRINTER_INFO_2W>(buffer, size, needed,
                                            [&](PRINTER_INFO_2W& i, sim::InfoStrings& str) {
                                              str(&i.pServerName, c.serverName);
                                              str(&i.pPrinterName, FullName(c));
                                              str(&i.pShareName, c.shareName);
                                              str(&i.pPortName, c.portName);
                                              str(&i.pDriverName, c.driverName);
                                              str(&i.pComment, c.comment);
                                              str(&i.pLocation, c.location);
                                              // The separator file is always reported as empty.
                                              str(&i.pSepFile, u"");
                                              str(&i.pPrintProcessor, c.printProcessor);
                                              str(&i.pDatatype, c.datatype);
                                              str(&i.pParameters, c.parameters);
                                              i.Attributes = c.attributes;
                                              i.Priority = 1;
                                              i.DefaultPriority = 1;
                                            });
    case 4:
      return sim::PackInfo<PRINTER_INFO_4W>(buffer, size, needed,
                                            [&](PRINTER_INFO_4W& i, sim::InfoStrings& str) {
                                              str(&i.pPrinterName, FullName(c));
                                              str(&i.pServerName, c.serverName);
                                              i.Attributes = c.attributes;
                                            });
    case 5:
      return sim::PackInfo<PRINTER_INFO_5W>(buffer, size, needed,
                                            [&](PRINTER_INFO_5W& i, sim::InfoStrings& str) {
                                              str(&i.pPrinterName, FullName(c));
                                              str(&i.pPortName, c.portName);
                                              i.Attributes = c.attributes;
                                              // Both timeouts are fixed values in milliseconds,
                                              // whatever the configuration says.
                                              i.DeviceNotSelectedTimeout = 15000;
                                              i.TransmissionRetryTimeout = 45000;
                                            });
    default:
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
  }
}

BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written) {
  // A null buffer is allowed only when size is 0.
  if (!written || (!buffer && size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto guard = machine().lock();
  sim::Printer* p = PrinterOf(printer);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const BYTE* bytes = static_cast<const BYTE*>(buffer);
  // Bytes go to the sink when one is set, and otherwise they are appended to the printer's
  // collected output. Every call is counted, including zero-length ones, and all size bytes are
  // reported as written.
  if (p->outputSink)
    p->outputSink(bytes, size);
  else
    p->output.insert(p->output.end(), bytes, bytes + size);
  ++p->writeCalls;
  *written = size;
  return TRUE;
}

// Results come back as return codes, and last error is not touched.
DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD size, LPDWORD needed) {
  if (!needed || !keyName) return ERROR_INVALID_PARAMETER;
  auto guard = machine().lock();
  sim::Printer* p = PrinterOf(printer);
  if (!p) return ERROR_INVALID_HANDLE;
  const sim::RegistryValue* found = sim::FindValue(p->data, keyName, platform::View(valueName));
  if (!found) return ERROR_FILE_NOT_FOUND;
  const auto& value = *found;
  *needed = static_cast<DWORD>(value.data.size());
  if (type) *type = value.type;
  // An empty value succeeds even when data is null.
  if (size < value.data.size() || (!data && !value.data.empty())) return ERROR_MORE_DATA;
  if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
  return ERROR_SUCCESS;
}

DWORD GetPrinterDataW(HANDLE printer, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                      LPDWORD needed) {
  // The non-Ex form reads under kPrinterDriverDataKey.
  return GetPrinterDataExW(printer, kPrinterDriverDataKey, valueName, type, data, size, needed);
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                        const BYTE* data, DWORD size) {
  // An empty key name is refused here, unlike in the getter and the deleter.
  if (!keyName || !*keyName || (!data && size)) return ERROR_INVALID_PARAMETER;
  auto guard = machine().lock();
  sim::PrinterHandle* handle = nullptr;
  sim::Printer* p = PrinterOf(printer, &handle);
  if (!p) return ERROR_INVALID_HANDLE;
  // When the printer demands it, writes need a handle that was opened with administer access.
  if (p->config.dataWriteNeedsAdmin && !(handle->access & PRINTER_ACCESS_ADMINISTER))
    return ERROR_ACCESS_DENIED;
  // The key path is created if it is missing. The value entry is then created or overwritten,
  // replacing both its type and its bytes.
  KeyPtr key = sim::CreateKey(p->data, keyName, false, nullptr, nullptr);
  if (!key) return ERROR_INVALID_PARAMETER;
  sim::RegistryValue& v = key->values[std::u16string(platform::View(valueName))];
  v.type = type;
  v.data.assign(data, data + size);
  return ERROR_SUCCESS;
}

DWORD SetPrinterDataW(HANDLE printer, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size) {
  return SetPrinterDataExW(printer, kPrinterDriverDataKey, valueName, type, data, size);
}

// Both a missing key and a missing value give ERROR_FILE_NOT_FOUND. The same administer check as
// the setter comes first.
DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName) {
  if (!keyName) return ERROR_INVALID_PARAMETER;
  auto guard = machine().lock();
  sim::PrinterHandle* handle = nullptr;
  sim::Printer* p = PrinterOf(printer, &handle);
  if (!p) return ERROR_INVALID_HANDLE;
  if (p->config.dataWriteNeedsAdmin && !(handle->access & PRINTER_ACCESS_ADMINISTER))
    return ERROR_ACCESS_DENIED;
  KeyPtr key = sim::FindKey(p->data, keyName);
  if (!key) return ERROR_FILE_NOT_FOUND;
  auto it = key->values.find(platform::View(valueName));
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  key->values.erase(it);
  return ERROR_SUCCESS;
}

DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR valueName) {
  return DeletePrinterDataExW(printer, kPrinterDriverDataKey, valueName);
}
