// The machine's clock in local time.
#pragma once

#include "platform/win_types.h"

void GetLocalTime(SYSTEMTIME* time);
