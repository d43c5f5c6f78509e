// The current time, local time through the machine's time zone, and dates in a locale's form.
#pragma once

#include "platform/locale.h"
#include "platform/win_types.h"

inline constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000;
inline constexpr DWORD DATE_SHORTDATE = 0x00000001;

// The current time in UTC.
void GetSystemTime(SYSTEMTIME* time);
// Only the machine's own zone (null) is known; FALSE with ERROR_INVALID_PARAMETER otherwise
// or for a missing or invalid time.
BOOL SystemTimeToTzSpecificLocalTime(const void* timeZone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local);
// A date by a picture (d, dd, M, MM, yy, yyyy; other characters as they stand) or, without
// one, by the locale's short date format; LOCALE_NOUSEROVERRIDE ignores the user's own.
// Returns the characters written with the terminator; with size 0, the characters needed.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                   int size);
