// Interlocked counters: the returned value is the one after the change.
#pragma once

#include <atomic>

#include "platform/win_types.h"

inline LONG InterlockedIncrement(volatile LONG* target) {
  return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_add(1) + 1;
}
inline LONG InterlockedDecrement(volatile LONG* target) {
  return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_sub(1) - 1;
}
inline LONG InterlockedRead(const volatile LONG* target) {
  return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).load();
}
