// Values that other driver components leave in a spooled job's parameters text, each after
// its marker ("/p=" the PIN of a private job, "/j=" the secure-print key).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

inline constexpr std::u16string_view kPinMarker = u"/p=";
inline constexpr std::u16string_view kSecureKeyMarker = u"/j=";

// The text after the first marker, to the end of the parameters; nothing without the marker.
std::optional<std::u16string_view> TextAfterMarker(std::u16string_view parameters,
                                                   std::u16string_view marker);

// The decimal number right after the first "/p=" (blanks before it skipped): -1 when there is
// no marker, no digit, or the number does not fit 31 bits.
int32_t PinFromParameters(std::u16string_view parameters);

// The PIN the job carries in its parameters; -1 without a printer handle, job or PIN.
int32_t PinFromJob(HANDLE printer, DWORD jobId);

}  // namespace kv
