// The process-wide allocator hook. Every object and buffer of the plug-in is allocated and
// released through it: kind 0 for single objects, kind 1 for arrays and records. Memory is
// not promised to be zero-filled. The pair behind them is chosen once per process: plain, or
// tracked with a leak report at unload.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "diagnostics/source_place.h"
#include "platform/win_types.h"

namespace kv {

enum class AllocKind : int { Object = 0, Record = 1 };

void* Allocate(size_t size, AllocKind kind);
// The same, for a helper that names its own caller: the leak report shows where.
void* AllocateAt(size_t size, AllocKind kind, const SourcePlace& where);
void Release(void** pointer, AllocKind kind);

// The plug-in library's operator new and delete (module_only/): hook blocks remembered by
// address, so that a block from outside the module goes back to the process's operator delete.
// While the hook itself is at work on this thread (tracking, reporting), a nested request is
// served from plain memory instead of entering the tracker again.
void* ModuleNew(size_t size, AllocKind kind, const void* caller) noexcept;
void ModuleDelete(void* block) noexcept;

// A program that links this code (rather than loading the plug-in library) tracks its own
// allocations only when it asks for it before its first allocation; the plug-in library follows
// the machine's settings alone.
void TrackThisProgramToo();
// Called by the plug-in library alone (module_only/), before its other static objects.
void ServeThePluginLibrary();

// Blocks currently live through the hook, per kind; lets tests see that a path released
// everything it took.
long LiveBlocks(AllocKind kind);

// Whether the process tracks allocations (chosen once, from the machine's profiler settings).
bool MemoryTrackingActive();

// Constructs an object in hook memory (kind 0); null when the allocation fails. The caller's
// place (a default argument, so taken where NewObject is written) goes to the leak report.
template <typename T, typename... Args>
T* NewObjectFrom(const SourcePlace& where, Args&&... args) {
  void* memory = AllocateAt(sizeof(T), AllocKind::Object, where);
  if (!memory) return nullptr;
  return new (memory) T(std::forward<Args>(args)...);
}
template <typename T>
T* NewObject(SourcePlace where = SourcePlace::current()) {
  return NewObjectFrom<T>(where);
}
template <typename T, typename A>
T* NewObject(A&& a, SourcePlace where = SourcePlace::current()) {
  return NewObjectFrom<T>(where, std::forward<A>(a));
}
template <typename T, typename A, typename B>
T* NewObject(A&& a, B&& b, SourcePlace where = SourcePlace::current()) {
  return NewObjectFrom<T>(where, std::forward<A>(a), std::forward<B>(b));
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
