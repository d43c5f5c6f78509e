// Facts about the running process: its image file name and ids.
#pragma once

#include "platform/win_types.h"

// A null module names the process's executable. Returns the characters copied without the
// terminator; a short buffer gets a cut, terminated name, the result equals size and the last
// error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
