/*
 * Answers two driver queries from the simulated spooler: the level-3 description of the driver
 * that a printer handle's queue uses, and the folder where printer drivers live. Both read the
 * machine's state under its lock. GetPrinterDriverW keeps the lock held for as long as it uses the
 * printer found through the handle.
 */
#include <cstring>

#include "platform/last_error.h"
#include "platform/printer_driver.h"
#include "platform/sim/info_packer.h"
#include "platform/sim/printer_handles.h"

BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                       LPDWORD needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  // The handle is resolved under the lock because the printer it returns is only valid while the
  // lock is held.
  const sim::Printer* p = sim::PrinterOfHandle(printer);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (level != 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const auto& drivers = sim::machine().Spooler().drivers;
  // The driver is found by the queue's configured driver name. A given environment must also equal
  // the driver's environment, ignoring case, while a null environment accepts any.
  auto it = drivers.find(p->config.driverName);
  if (it == drivers.end() ||
      (environment && !platform::EqualsIgnoreCase(environment, it->second.environment))) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  const sim::DriverConfig& d = it->second;
  return sim::PackInfo<DRIVER_INFO_3W>(buffer, size, needed,
                                       [&](DRIVER_INFO_3W& i, sim::InfoStrings& str) {
                                         i.cVersion = d.version;
                                         str(&i.pName, p->config.driverName);
                                         str(&i.pEnvironment, d.environment);
                                         str(&i.pDriverPath, d.driverPath);
                                         str(&i.pDataFile, d.dataFile);
                                         str(&i.pConfigFile, d.configFile);
                                         str(&i.pHelpFile, d.helpFile);
                                         // Dependent files are written as one multi-string rather
                                         // than a single string.
                                         str.Multi(&i.pDependentFiles, d.dependentFiles);
                                         str(&i.pMonitorName, d.monitor);
                                         str(&i.pDefaultDataType, d.defaultDatatype);
                                       });
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR serverName, LPCWSTR, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  // Only the local machine is answered: a null or empty server name means local, and any other
  // name fails.
  if (serverName && *serverName) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return FALSE;
  }
  // The platform's folder; the driver's own files are in its version subfolder "3".
  std::u16string dir = sim::machine().DriverDirectory();
  // Cutting at the last backslash drops the version subfolder, so for example C:\d\3 becomes C:\d.
  dir.resize(dir.find_last_of(u'\\'));
  *needed = static_cast<DWORD>((dir.size() + 1) * 2);
  // *needed is already set when this fails, so the caller can retry with a buffer of that size.
  if (!buffer || size < *needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, dir.c_str(), *needed);
  return TRUE;
}
