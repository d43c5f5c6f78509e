// Files only their owner may read: created new, never through a link.
#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

// Creates the file (its folder must exist) readable and writable by the owner only. Null with
// the last error set when it exists already (a link included) or cannot be created.
FILE* CreatePrivateFile(std::u16string_view windowsPath);

}  // namespace platform
