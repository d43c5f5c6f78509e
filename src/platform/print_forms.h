// Forms the spooler knows: sizes and imageable areas in thousandths of a millimetre.
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD FORM_USER = 0x0;
inline constexpr DWORD FORM_BUILTIN = 0x1;
inline constexpr DWORD FORM_PRINTER = 0x2;

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
};

// Level 1 only. A missing or short buffer fails with ERROR_INSUFFICIENT_BUFFER, the size
// needed in bytes and no entries returned.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                LPDWORD returned);
