// Page-granular memory: reserved inaccessible, then made readable and writable in parts.
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READWRITE = 0x04;

struct SYSTEM_INFO {
  DWORD dwPageSize;
  DWORD dwAllocationGranularity;
};
void GetSystemInfo(SYSTEM_INFO* info);

// Only whole new regions (address null); null with ERROR_NOT_ENOUGH_MEMORY.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protect, DWORD* oldProtect);
// MEM_RELEASE of a whole region; here `size` must be the size it was reserved with.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
