// Facts about the platform and the user that the settings helpers need. The process
// environment object answers them once it exists; until then they read the platform directly.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace kv::facts {

// The NetWare user name recorded in the user-name file, when one is recorded (at most 126
// characters).
bool ReadNetWareUserName(std::u16string* name);

// The platform's major version; 0 when it cannot be asked.
DWORD PlatformMajorVersion();

}  // namespace kv::facts
