// The name of the user the calling thread runs as.
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD UNLEN = 256;

// *size is in characters with the terminator. Success sets it to the characters copied with
// the terminator; a short buffer fails with ERROR_INSUFFICIENT_BUFFER and *size set to what
// is needed.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
