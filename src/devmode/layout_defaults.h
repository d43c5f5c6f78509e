// Writes the layout table's defaults into a working form, from facts the caller has gathered.
#pragma once

#include <string>
#include <string_view>

#include "platform/devmode_public.h"
#include "platform/win_types.h"

namespace kv::devmode {

struct DefaultFacts {
  const DEVMODEW* pub = nullptr;  // null reads as a zero public DEVMODE
  std::u16string_view userName;
  int countryCode = 1;  // the user's locale country code
};

// Upper case in the ASCII range only, as the user-name fields are kept.
std::u16string AsciiUpper(std::u16string_view text);

// Metric units unless the country measures in inches.
bool UsesMetricUnits(int countryCode);

// Zeroes kWorkingFormSize bytes and writes every field's default.
void FillDefaults(BYTE* record, const DefaultFacts& facts);

}  // namespace kv::devmode
