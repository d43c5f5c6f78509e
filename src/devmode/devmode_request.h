// The DevMode requests of the core: size, default, convert and validate.
#pragma once

#include "platform/oem.h"

namespace kv {

inline constexpr DWORD kStoredSectionSize = 5096;

// Runs one request; true on success. Failures set the thread's last error.
bool HandleDevModeRequest(DWORD mode, POEMDMPARAM param);

}  // namespace kv
