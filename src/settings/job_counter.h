// The per-user job counter of a queue: value iJobCount in the user's key of the queue, the
// decimal digits as single-byte text in a REG_SZ of five bytes, as the settings interface keeps
// it. Numbers run from 1 to 99.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/win_types.h"

namespace kv {

inline constexpr DWORD kJobCounterReadBytes = 256;

// The decimal number at the start of the value's bytes, read within them (saturated to the
// 32-bit range); nothing for an empty value.
std::optional<int32_t> ParseJobCounter(std::span<const BYTE> bytes);
// The number after n: n + 1 for 0 to 98, anything else starts again at 1.
uint32_t NextJobNumber(int64_t n);

// The counter of the user's key of the queue; nothing when the key or value cannot be read.
std::optional<int32_t> ReadJobCounter(HANDLE printer);
// Stores number (1 to 99) as the counter; false when the key cannot be opened or written.
bool WriteJobCounter(HANDLE printer, uint32_t number);

}  // namespace kv
