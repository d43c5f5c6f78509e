// The local heap: plain C heap blocks.
#include <cstdlib>

#include "platform/last_error.h"
#include "platform/local_memory.h"
#include "platform/win_errors.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-byte request still gets a one-byte block, so success never returns null; LMEM_ZEROINIT
  // picks calloc for zeroed memory.
  void* block =
      (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}
