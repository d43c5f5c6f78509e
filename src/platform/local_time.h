// The wall clock in the machine's time zone.
#pragma once

#include "platform/win_types.h"

void GetLocalTime(SYSTEMTIME* time);
