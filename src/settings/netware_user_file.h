// The machine-wide user-name file that records a NetWare user name override (vxmnwun.ini,
// section NWUSERNAME). The record carries the SID of the user who made it, so the override
// renames only that user's jobs.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

inline constexpr const WCHAR* kNetWareUserFile = u"vxmnwun.ini";
inline constexpr const WCHAR* kNetWareSection = u"NWUSERNAME";
inline constexpr const WCHAR* kNetWareFlagKey = u"NOVELL";
inline constexpr const WCHAR* kNetWareNameKey = u"NWUSERNAME";
inline constexpr const WCHAR* kNetWareOwnerKey = u"NWUSERSID";

// Units of the buffer the recorded name is read into, terminator included.
inline constexpr DWORD kNetWareNameUnits = 128;

// The name without control characters, which would break the file's lines.
std::u16string StripControlCharacters(std::u16string_view name);

// Records name for the user ownerSid. Write failures are ignored.
void RecordNetWareUserName(std::u16string_view name, std::u16string_view ownerSid);

// Gives the current user's SID text. Called only when a record exists to compare with, as
// working it out costs token calls.
using SidSource = std::u16string (*)();

// Removes a record made by the current user (or by nobody in particular) when one is present.
void ClearNetWareUserName(SidSource currentSid);

// The recorded name (at most 126 characters) when the current user recorded it; else empty.
std::u16string RecordedNetWareUserName(SidSource currentSid);

}  // namespace kv
