// The calling thread's last error, as the platform keeps it.
#pragma once

#include "platform/win_types.h"

void SetLastError(DWORD code);
DWORD GetLastError();
