// Facts about this computer and the session the process runs in.
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
inline constexpr int SM_REMOTESESSION = 0x1000;

// The computer's name as the registry records it (the ComputerName value of the control
// set), in the system code page. *size is in bytes without the terminator on success; a short
// buffer fails with ERROR_BUFFER_OVERFLOW and *size set to what is needed with the terminator.
// A machine that records no name fails with ERROR_FILE_NOT_FOUND.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);

// SM_REMOTESESSION: non-zero when the process runs in a remote session. Other metrics answer 0.
int GetSystemMetrics(int index);
