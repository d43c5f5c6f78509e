// The process-wide allocator hook. Every object and buffer of the plug-in is allocated and
// released through it: kind 0 for single objects, kind 1 for arrays and records. Memory is
// not promised to be zero-filled. The pair behind them is chosen once per process: plain, or
// tracked with a leak report at unload.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "platform/win_types.h"

namespace kv {

enum class AllocKind : int { Object = 0, Record = 1 };

void* Allocate(size_t size, AllocKind kind);
void Release(void** pointer, AllocKind kind);

// Blocks currently live through the hook, per kind; lets tests see that a path released
// everything it took.
long LiveBlocks(AllocKind kind);

// Whether the process tracks allocations (chosen once, from the machine's profiler settings).
bool MemoryTrackingActive();

// An object that lives as long as the process and holds hook memory releases it through
// `release` just before the unload report, so the report does not count it as leaked (the
// object's own static destructor would run after the report). At most eight are kept.
void ReleaseBeforeUnloadReport(void (*release)());

// Constructs an object in hook memory (kind 0); null when the allocation fails.
template <typename T, typename... Args>
T* NewObject(Args&&... args) {
  void* memory = Allocate(sizeof(T), AllocKind::Object);
  if (!memory) return nullptr;
  return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void DeleteObject(T* object) {
  if (!object) return;
  object->~T();
  void* memory = object;
  Release(&memory, AllocKind::Object);
}

// Releases a record (kind 1) and clears the pointer to it.
template <typename T>
void ReleaseRecord(T*& p) {
  void* block = p;
  Release(&block, AllocKind::Record);
  p = nullptr;
}

}  // namespace kv
