// Version resources of files: the fixed version and the string tables by translation.
#pragma once

#include "platform/win_types.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// Size in bytes of the file's version block; 0 with ERROR_FILE_NOT_FOUND for a missing file
// or ERROR_RESOURCE_TYPE_NOT_FOUND for a file without version resources.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
// Copies the block; a smaller buffer receives the block cut to its size.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\\" gives the VS_FIXEDFILEINFO (length in bytes); "\\VarFileInfo\\Translation" the pairs of
// 16-bit language and code page (length in bytes); "\\StringFileInfo\\llllcccc\\Name" a
// terminated string (length in characters with the terminator). The pointer is into block.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length);
