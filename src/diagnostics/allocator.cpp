// The pair is chosen on the first request and kept: the plain pair costs one indirect call
// more than a direct malloc, so jobs without tracking pay next to nothing for it.
#include "diagnostics/allocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "diagnostics/mem_collector.h"
#include "diagnostics/tracking_settings.h"
#include "platform/symbols.h"

namespace kv {

namespace {

using AllocateFn = void* (*)(size_t, AllocKind, const void*);
using ReleaseFn = void (*)(void**, AllocKind);

std::atomic<long> g_live[2];

void Count(AllocKind kind, long delta) {
  g_live[static_cast<int>(kind) & 1].fetch_add(delta, std::memory_order_relaxed);
}

void* PlainAllocate(size_t size, AllocKind kind, const void*) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (p) Count(kind, 1);
  return p;
}

void PlainRelease(void** pointer, AllocKind kind) {
  if (!pointer || !*pointer) return;
  std::free(*pointer);
  *pointer = nullptr;
  Count(kind, -1);
}

// The process's collector: built in place and never destroyed, so its lock and list outlive
// every static destructor that may still release a block; the report runs at unload.
alignas(VXMemCollector) unsigned char g_collectorStorage[sizeof(VXMemCollector)];
VXMemCollector* g_collector = nullptr;

std::atomic<void (*)()> g_beforeReport[8];

struct TeardownAtUnload {
  ~TeardownAtUnload() {
    for (auto& release : g_beforeReport)
      if (auto fn = release.exchange(nullptr)) fn();
    if (g_collector) g_collector->Teardown();
  }
};

void* TrackedAllocate(size_t size, AllocKind kind, const void* caller) {
  uint32_t id = 0;
  void* p = g_collector->Allocate(size, static_cast<int>(kind), caller, &id);
  if (p) Count(kind, 1);
  return p;
}

void TrackedRelease(void** pointer, AllocKind kind) {
  if (!pointer || !*pointer) return;
  g_collector->Release(pointer, static_cast<int>(kind));
  if (!*pointer) Count(kind, -1);
}

void* ChooseAndAllocate(size_t size, AllocKind kind, const void* caller);
void ChooseAndRelease(void** pointer, AllocKind kind);

std::atomic<AllocateFn> g_allocate{&ChooseAndAllocate};
std::atomic<ReleaseFn> g_release{&ChooseAndRelease};

void Choose() {
  static std::once_flag once;
  std::call_once(once, [] {
    const TrackingSettings settings = ReadTrackingSettings();
    if (settings.mode == TrackingMode::Off) {
      g_allocate.store(&PlainAllocate, std::memory_order_release);
      g_release.store(&PlainRelease, std::memory_order_release);
      return;
    }
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&Choose), &self);
    g_collector = new (g_collectorStorage) VXMemCollector(settings, self);
    static TeardownAtUnload teardown;
    g_allocate.store(&TrackedAllocate, std::memory_order_release);
    g_release.store(&TrackedRelease, std::memory_order_release);
  });
}

void* ChooseAndAllocate(size_t size, AllocKind kind, const void* caller) {
  Choose();
  return g_allocate.load(std::memory_order_acquire)(size, kind, caller);
}

void ChooseAndRelease(void** pointer, AllocKind kind) {
  Choose();
  g_release.load(std::memory_order_acquire)(pointer, kind);
}

}  // namespace

void* Allocate(size_t size, AllocKind kind) {
  return g_allocate.load(std::memory_order_acquire)(size, kind, __builtin_return_address(0));
}

void Release(void** pointer, AllocKind kind) {
  g_release.load(std::memory_order_acquire)(pointer, kind);
}

long LiveBlocks(AllocKind kind) {
  return g_live[static_cast<int>(kind) & 1].load();
}

bool MemoryTrackingActive() {
  Choose();
  return g_collector != nullptr;
}

void ReleaseBeforeUnloadReport(void (*release)()) {
  if (!release) return;
  for (auto& slot : g_beforeReport) {
    void (*expected)() = nullptr;
    if (slot.load() == release || slot.compare_exchange_strong(expected, release)) return;
  }
}

}  // namespace kv
