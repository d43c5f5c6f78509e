// Fixed-width types with the sizes the plug-in's interfaces have on the 64-bit platform.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using WCHAR = char16_t;
using HRESULT = std::int32_t;
using FLONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using FLOAT = float;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PDWORD = DWORD*;
using PULONG = ULONG*;
using LPDWORD = DWORD*;
using PSTR = char*;
using PCSTR = const char*;
using LPSTR = char*;
using LPCSTR = const char*;
using PWSTR = WCHAR*;
using LPWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPCWSTR = const WCHAR*;

using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;

// BOOL is a 32-bit integer, so these are ints rather than bool; the code here tests results with
// != FALSE, which accepts any nonzero value as true.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// These pin the widths the interfaces' layouts depend on; a different data model fails to compile
// instead of misreading fields.
static_assert(sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(HRESULT) == 4, "HRESULT is 32-bit even where long is 64-bit");
static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(HANDLE) == 8, "the interfaces are laid out for 64-bit pointers");

// Sixteen bytes with no padding at these sizes, as the assertion after it confirms.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
// Interface ids travel as pointers, as a C caller passes them, so that a null one can be
// checked rather than assumed away.
using REFIID = const IID*;
using REFCLSID = const CLSID*;

// Equal only when all four parts match; Data4 is checked byte by byte, stopping at the first
// difference.
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
// Lets GUIDs be compared with == directly, for example an interface id against IID_IUsageData,
// with the same field-by-field result.
inline bool operator==(const GUID& a, const GUID& b) {
  return IsEqualGUID(a, b);
}

struct POINTL {
  LONG x;
  LONG y;
};
struct SIZEL {
  LONG cx;
  LONG cy;
};
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
// Eight 16-bit fields, 16 bytes with no padding; the assertion keeps that layout fixed.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
