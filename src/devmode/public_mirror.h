// The public DEVMODE members that private fields mirror or take their defaults from.
#pragma once

#include <cstdint>

#include "devmode/devmode_layout.h"
#include "platform/devmode_public.h"

namespace kv::devmode {

// The member's value (DWORD members as unsigned, SHORT members as signed); 0 for None and for
// the form name, which is text.
std::int64_t PublicValue(const DEVMODEW& pub, PublicMember member);

}  // namespace kv::devmode
