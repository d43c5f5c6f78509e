/*
 * Fills a caller's OSVERSIONINFOEXW, or its shorter form that ends before wServicePackMajor, with
 * the machine's version, and counts each call that passes the size check.
 */
#include <cstring>

#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/version.h"
#include "platform/win_errors.h"

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW) &&
                info->dwOSVersionInfoSize != offsetof(OSVERSIONINFOEXW, wServicePackMajor))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  sim::machine().CountCall("GetVersionExW");
  const sim::PlatformVersion v = sim::machine().Version();
  const DWORD size = info->dwOSVersionInfoSize;
  OSVERSIONINFOEXW full{};
  full.dwOSVersionInfoSize = size;
  full.dwMajorVersion = v.major;
  full.dwMinorVersion = v.minor;
  full.dwBuildNumber = v.build;
  full.dwPlatformId = VER_PLATFORM_WIN32_NT;
  full.wProductType = v.productType;
  // Copies only the byte count the caller declared, so the short form gets nothing written past
  // its end.
  std::memcpy(info, &full, size);
  return TRUE;
}
