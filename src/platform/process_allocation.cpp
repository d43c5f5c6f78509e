#include "platform/process_allocation.h"

#include <new>

namespace platform {

// Compiled in the platform library, so this is the process's operator delete, whatever the
// calling module defines for itself.
void ProcessDelete(void* block) noexcept {
  ::operator delete(block);
}

}  // namespace platform
