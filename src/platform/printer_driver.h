// The printer driver installed for a queue: its files and the driver directory.
#pragma once

#include "platform/win_types.h"

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // full paths, each terminated, then one more terminator
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

// Level 3 only; a null environment is this machine's. A missing or short buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed in bytes.
BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                       LPDWORD needed);
// Level 1 only; sizes in bytes, with the terminator.
BOOL GetPrinterDriverDirectoryW(LPCWSTR serverName, LPCWSTR environment, DWORD level, LPBYTE buffer,
                                DWORD size, LPDWORD needed);
