// Locale facts of the user and the interface language.
#pragma once

#include "platform/win_types.h"

using LANGID = WORD;
using LCID = DWORD;
using LCTYPE = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;

constexpr WORD PrimaryLangId(LANGID lang) {
  return static_cast<WORD>(lang & 0x3FF);
}

// Returns the characters written with the terminator; with size 0, the characters needed.
// A short buffer: 0 with ERROR_INSUFFICIENT_BUFFER.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
LANGID GetUserDefaultUILanguage();

inline constexpr const WCHAR* LOCALE_NAME_SYSTEM_DEFAULT = u"!x-sys-default-locale";
// The same facts by locale name; only the system default locale's name is known.
int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, int size);
