// The local heap: blocks that platform calls hand out and the caller frees.
#pragma once

#include "platform/win_types.h"

using HLOCAL = void*;

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;

// Null with ERROR_NOT_ENOUGH_MEMORY when the block cannot be had.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success (also for a null block).
HLOCAL LocalFree(HLOCAL block);
