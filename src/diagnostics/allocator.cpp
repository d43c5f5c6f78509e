#include "diagnostics/allocator.h"

#include <atomic>
#include <cstdlib>

namespace kv {

namespace {

std::atomic<long> g_live[2];

void* PlainAllocate(size_t size, AllocKind kind, void*, DWORD* blockId) {
  if (blockId) *blockId = 0;
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (p) g_live[static_cast<int>(kind) & 1].fetch_add(1);
  return p;
}

void PlainRelease(void** pointer, AllocKind kind) {
  if (!pointer || !*pointer) return;
  std::free(*pointer);
  *pointer = nullptr;
  g_live[static_cast<int>(kind) & 1].fetch_sub(1);
}

}  // namespace

AllocateFn Allocator() {
  static const AllocateFn chosen = PlainAllocate;
  return chosen;
}

ReleaseFn Releaser() {
  static const ReleaseFn chosen = PlainRelease;
  return chosen;
}

void* Allocate(size_t size, AllocKind kind) {
  return Allocator()(size, kind, __builtin_return_address(0), nullptr);
}

void Release(void** pointer, AllocKind kind) {
  Releaser()(pointer, kind);
}

long LiveBlocks(AllocKind kind) {
  return g_live[static_cast<int>(kind) & 1].load();
}

}  // namespace kv
