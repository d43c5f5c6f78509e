// Names the environment hands out in buffers of its own (kind Record).
#pragma once

#include <cstddef>
#include <string>

#include "platform/win_types.h"

namespace kv::devmode {

inline constexpr std::size_t kUserNameChars = 256;

// The name's text, cut at kUserNameChars units, and the buffer released; empty for null.
std::u16string AdoptEnvironmentName(WCHAR* name);

}  // namespace kv::devmode
