// Text for an attached debugger.
#pragma once

#include "platform/win_types.h"

void OutputDebugStringA(LPCSTR text);
