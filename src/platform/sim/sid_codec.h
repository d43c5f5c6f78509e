// Security identifiers between their text form ("S-1-5-21-...") and their binary layout:
// revision, sub-authority count, 48-bit big-endian authority, 32-bit sub-authorities.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace sim {

inline constexpr size_t kMaxSubAuthorities = 15;

// Empty when the text is not a SID.
std::vector<BYTE> SidFromText(std::u16string_view text);
// Size of the SID at sid, or 0 when it is not a valid SID.
size_t SidLength(const BYTE* sid);
// Empty when sid is not a valid SID.
std::u16string SidToText(const BYTE* sid);

}  // namespace sim
