// Nothing throws across an entry point: a call body runs inside this guard, and an escaping
// exception becomes the given failure with the thread's last error set.
#pragma once

#include <new>

#include "platform/last_error.h"
#include "platform/win_errors.h"

namespace kv {

template <typename R, typename Body>
R Guarded(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_OUTOFMEMORY);
  } catch (...) {
    SetLastError(ERROR_INVALID_DATA);
  }
  return failure;
}

}  // namespace kv
