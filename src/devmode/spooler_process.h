// Whether this process is the print spooler or the print isolation host.
#pragma once

#include <string_view>

namespace kv::devmode {

// True when the executable's base name is one of the spooler's (compared without case).
bool IsSpoolerImage(std::u16string_view imagePath);

// The running process, from its image file name.
bool IsSpoolerProcess();

}  // namespace kv::devmode
