// The pair is chosen on the first request and kept: the plain pair costs one indirect call
// more than a direct malloc, so jobs without tracking pay next to nothing for it.
#include "diagnostics/allocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "diagnostics/mem_collector.h"
#include "diagnostics/owned_blocks.h"
#include "diagnostics/tracking_settings.h"
#include "platform/process_allocation.h"
#include "platform/symbols.h"

namespace kv {

namespace {

using AllocateFn = void* (*)(size_t, AllocKind, const void*, const SourcePlace*);
using ReleaseFn = void (*)(void**, AllocKind);

std::atomic<long> g_live[2];

void Count(AllocKind kind, long delta) {
  g_live[static_cast<int>(kind) & 1].fetch_add(delta, std::memory_order_relaxed);
}

void* PlainAllocate(size_t size, AllocKind kind, const void*, const SourcePlace*) {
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
// every static destructor that may still release a block.
alignas(VXMemCollector) unsigned char g_collectorStorage[sizeof(VXMemCollector)];
VXMemCollector* g_collector = nullptr;
bool g_trackProgram = false;
bool g_pluginLibrary = false;

// Depth of the hook's own work on this thread: what it allocates for itself meanwhile (report
// texts, symbol names) must not enter the tracker again.
thread_local int t_hookDepth = 0;
struct HookScope {
  HookScope() { ++t_hookDepth; }
  ~HookScope() { --t_hookDepth; }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

bool ServesPluginLibrary() {
  return g_pluginLibrary;
}

void TeardownNow() {
  if (!g_collector) return;
  HookScope scope;
  g_collector->Teardown();
}

// In the plug-in library: constructed before every other static object of the module, so
// destroyed after all of them: the report comes once the process-lifetime objects have given
// their blocks back. The library is loaded after the machine it runs on, which outlives it.
struct TeardownAtUnload {
  ~TeardownAtUnload() {
    if (ServesPluginLibrary()) TeardownNow();
  }
};
TeardownAtUnload g_teardownAtUnload __attribute__((init_priority(101)));

// In a program that asked for tracking: at its exit, before the machine that was set up before
// the first allocation goes.
struct TeardownAtProgramExit {
  ~TeardownAtProgramExit() { TeardownNow(); }
};

void* TrackedAllocate(size_t size, AllocKind kind, const void* caller, const SourcePlace* where) {
  uint32_t id = 0;
  void* p = g_collector->Allocate(size, static_cast<int>(kind), caller, &id, where);
  if (p) Count(kind, 1);
  return p;
}

void TrackedRelease(void** pointer, AllocKind kind) {
  if (!pointer || !*pointer) return;
  g_collector->Release(pointer, static_cast<int>(kind));
  if (!*pointer) Count(kind, -1);
}

void* ChooseAndAllocate(size_t size, AllocKind kind, const void* caller, const SourcePlace* where);
void ChooseAndRelease(void** pointer, AllocKind kind);

std::atomic<AllocateFn> g_allocate{&ChooseAndAllocate};
std::atomic<ReleaseFn> g_release{&ChooseAndRelease};

void Choose() {
  static std::once_flag once;
  std::call_once(once, [] {
    const TrackingSettings settings = ReadTrackingSettings();
    // A program that links this code has a report of its own only when it asks: the plug-in's
    // report is the one people read.
    if (settings.mode == TrackingMode::Off || (!ServesPluginLibrary() && !g_trackProgram)) {
      g_allocate.store(&PlainAllocate, std::memory_order_release);
      g_release.store(&PlainRelease, std::memory_order_release);
      return;
    }
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&Choose), &self);
    g_collector = new (g_collectorStorage) VXMemCollector(settings, self);
    if (!ServesPluginLibrary()) static TeardownAtProgramExit teardown;
    g_allocate.store(&TrackedAllocate, std::memory_order_release);
    g_release.store(&TrackedRelease, std::memory_order_release);
  });
}

void* ChooseAndAllocate(size_t size, AllocKind kind, const void* caller, const SourcePlace* where) {
  Choose();
  return g_allocate.load(std::memory_order_acquire)(size, kind, caller, where);
}

void ChooseAndRelease(void** pointer, AllocKind kind) {
  Choose();
  g_release.load(std::memory_order_acquire)(pointer, kind);
}

}  // namespace

void* Allocate(size_t size, AllocKind kind) {
  HookScope scope;
  return g_allocate.load(std::memory_order_acquire)(size, kind, __builtin_return_address(0),
                                                    nullptr);
}

void* AllocateAt(size_t size, AllocKind kind, const SourcePlace& where) {
  HookScope scope;
  return g_allocate.load(std::memory_order_acquire)(size, kind, __builtin_return_address(0),
                                                    &where);
}

void Release(void** pointer, AllocKind kind) {
  HookScope scope;
  g_release.load(std::memory_order_acquire)(pointer, kind);
}

void* ModuleNew(size_t size, AllocKind kind, const void* caller) noexcept {
  if (size == 0) size = 1;  // every new-expression gets a block of its own
  if (t_hookDepth > 0) {
    // calloc, not malloc: a count of the module's malloc calls then counts tracked blocks only.
    void* p = std::calloc(1, size);
    if (p && !RememberBlock(p, BlockOwner::Raw)) {
      std::free(p);
      return nullptr;
    }
    return p;
  }
  HookScope scope;
  void* p = g_allocate.load(std::memory_order_acquire)(size, kind, caller, nullptr);
  if (!p) return nullptr;
  if (!RememberBlock(p,
                     kind == AllocKind::Object ? BlockOwner::HookObject : BlockOwner::HookRecord)) {
    g_release.load(std::memory_order_acquire)(&p, kind);
    return nullptr;
  }
  return p;
}

void ModuleDelete(void* block) noexcept {
  if (!block) return;
  switch (ForgetBlock(block)) {
    case BlockOwner::None:
      platform::ProcessDelete(block);  // not ours: back to whoever gave it
      return;
    case BlockOwner::Raw:
      std::free(block);
      return;
    case BlockOwner::HookObject: {
      HookScope scope;
      g_release.load(std::memory_order_acquire)(&block, AllocKind::Object);
      return;
    }
    case BlockOwner::HookRecord: {
      HookScope scope;
      g_release.load(std::memory_order_acquire)(&block, AllocKind::Record);
      return;
    }
  }
}

void TrackThisProgramToo() {
  g_trackProgram = true;
}

void ServeThePluginLibrary() {
  g_pluginLibrary = true;
}

long LiveBlocks(AllocKind kind) {
  return g_live[static_cast<int>(kind) & 1].load();
}

bool MemoryTrackingActive() {
  Choose();
  return g_collector != nullptr;
}

}  // namespace kv
