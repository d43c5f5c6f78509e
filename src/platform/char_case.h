// Upper-casing of UTF-16 text in place, as the platform's user-interface text calls do.
#pragma once

#include "platform/win_types.h"

// Upper-cases a terminated string in place and returns it.
LPWSTR CharUpperW(LPWSTR text);
// Upper-cases length units in place; returns the number of units processed.
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
