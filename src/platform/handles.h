// Closing kernel object handles (tokens).
#pragma once

#include "platform/win_types.h"

// Fails with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE handle);
