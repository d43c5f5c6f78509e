// Locale facts: only the country code is simulated.
#pragma once

#include "platform/win_types.h"

using LCID = DWORD;
using LCTYPE = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x00000005;
inline constexpr const WCHAR* LOCALE_NAME_SYSTEM_DEFAULT = u"!x-sys-default-locale";

// Return the characters copied with the terminator; with size 0, the size needed. A short
// buffer fails with ERROR_INSUFFICIENT_BUFFER, an unknown type or locale with
// ERROR_INVALID_FLAGS / ERROR_INVALID_PARAMETER.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, int size);
