// The process heap.
#pragma once

#include "platform/win_types.h"

// Passed to HeapAlloc so the returned block starts zero-filled.
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x08;

HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
