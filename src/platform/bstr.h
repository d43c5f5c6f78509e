// The platform's counted strings: a 32-bit byte length before the text, terminated.
#pragma once

#include "platform/win_types.h"

using BSTR = WCHAR*;

// Null when the text is null or memory runs out.
BSTR SysAllocString(const WCHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
