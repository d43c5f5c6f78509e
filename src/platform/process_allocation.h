// The process's own operator new and delete, for a module that replaces them inside itself:
// a block that came from outside the module (a text a platform call returned, a standard
// library buffer) goes back to the allocator that gave it.
#pragma once

#include <cstddef>

namespace platform {

void ProcessDelete(void* block) noexcept;

}  // namespace platform
