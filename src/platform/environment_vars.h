// The process's environment variables; names compare without case.
#pragma once

#include "platform/win_types.h"

// Returns the characters copied without the terminator; when the buffer is too small, the
// size needed with the terminator; 0 with ERROR_ENVVAR_NOT_FOUND when the variable is unset.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

// The process's environment block: "name=value" strings, each terminated, then one more
// terminator. Released with FreeEnvironmentStringsW.
LPWSTR GetEnvironmentStringsW();
BOOL FreeEnvironmentStringsW(LPWSTR block);
