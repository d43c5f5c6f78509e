// Opening a document or address with the shell.
#pragma once

#include "platform/win_types.h"

using HWND = void*;
inline constexpr INT SW_SHOWNORMAL = 1;

// Returns a value above 32 on success, an error value of 32 or below otherwise.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT show);
