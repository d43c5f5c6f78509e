// Known folders of the machine.
#pragma once

#include "platform/win_types.h"

inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// path receives at most MAX_PATH characters with the terminator. E_INVALIDARG for a folder
// the machine does not know.
HRESULT SHGetFolderPathW(void* window, int folder, HANDLE token, DWORD flags, LPWSTR path);
