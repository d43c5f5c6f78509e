#include "diagnostics/allocator.h"

#include <atomic>
#include <cstdlib>

namespace kv {

namespace {

std::atomic<long> g_live[2];

}  // namespace

void* Allocate(size_t size, AllocKind kind) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (p) g_live[static_cast<int>(kind) & 1].fetch_add(1);
  return p;
}

void Release(void** pointer, AllocKind kind) {
  if (!pointer || !*pointer) return;
  std::free(*pointer);
  *pointer = nullptr;
  g_live[static_cast<int>(kind) & 1].fetch_sub(1);
}

long LiveBlocks(AllocKind kind) {
  return g_live[static_cast<int>(kind) & 1].load();
}

}  // namespace kv
