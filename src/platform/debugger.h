// The debugger the process may run under: its presence, a break into it, and its output.
#pragma once

#include "platform/win_types.h"

BOOL IsDebuggerPresent();
// Only call with a debugger attached.
void DebugBreak();
void OutputDebugStringA(const char* text);
