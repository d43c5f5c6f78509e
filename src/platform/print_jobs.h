// Jobs of a print queue.
#pragma once

#include <cstddef>

#include "platform/devmode_public.h"
#include "platform/win_types.h"

inline constexpr DWORD JOB_POSITION_UNSPECIFIED = 0;
inline constexpr DWORD JOB_CONTROL_PAUSE = 1;
inline constexpr DWORD JOB_CONTROL_RESUME = 2;
inline constexpr DWORD JOB_CONTROL_CANCEL = 3;
inline constexpr DWORD JOB_STATUS_PAUSED = 0x1;
inline constexpr DWORD JOB_STATUS_DELETING = 0x4;

struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  PDEVMODEW pDevMode;
  LPWSTR pStatus;
  PVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;  // UTC
  DWORD Time;
  DWORD PagesPrinted;
};
static_assert(offsetof(JOB_INFO_2W, Status) == 104 && sizeof(JOB_INFO_2W) == 160);

// Level 2 only. An unknown job fails with ERROR_INVALID_PARAMETER; a missing or short buffer
// with ERROR_INSUFFICIENT_BUFFER and the size needed in bytes.
BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// Level 2 with command 0 takes the user name, document, notify name, data type, parameters,
// status text and priority, and the position unless it is JOB_POSITION_UNSPECIFIED. Level 0
// runs a command (pause, resume, cancel).
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE info, DWORD command);
