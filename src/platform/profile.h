// Profile (INI) files: sections of key=value lines. A bare file name lives in the Windows
// folder.
#pragma once

#include "platform/win_types.h"

// Returns the characters copied without the terminator. A cut value returns size - 1; a cut
// list of section or key names (null section or key) returns size - 2.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// A null value deletes the key, a null key the section; all null only flushes.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
