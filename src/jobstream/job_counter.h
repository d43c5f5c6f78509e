// The per-user job counter ("iJobCount" in the user's settings key of the printer) that numbers
// stored job names from 1 to 99.
#pragma once

#include <optional>

#include "platform/win_types.h"

namespace kv {

inline constexpr int kJobCounterMax = 99;

// The counter's decimal digits, read within the value's length; nothing when the key, the
// value or a digit is missing.
std::optional<int> ReadJobCounter(HANDLE printer);
// The number after n: n + 1, or 1 when n is outside 0 to 98.
int NextJobCounter(int n);
// Stores n as narrow decimal digits in a REG_SZ value of 5 bytes; false when it cannot.
bool WriteJobCounter(HANDLE printer, int n);

}  // namespace kv
