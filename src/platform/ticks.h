// Milliseconds since the machine started.
#pragma once

#include "platform/win_types.h"

DWORD GetTickCount();
