/*
 * Keeps every live tracked block in a doubly linked list of headers, each placed just before its
 * user bytes. Allocate takes raw memory through TakeMemory from the process heap, the C runtime or
 * a region with inaccessible end pages. It lays out header, user bytes and trailing guard at the
 * end of the accessible space and links the header in under lock_. Release checks and unlinks a
 * block, then CheckGuards and GiveBack return it to the source recorded in its header. ReportInUse
 * dumps the list once when memory runs out; Teardown reports what is still live as leaks, and
 * later releases are reported one by one.
 */
#include "diagnostics/mem_collector.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ansi_text.h"
#include "platform/debugger.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_heap.h"
#include "platform/virtual_memory.h"

namespace kv {

namespace {

constexpr const char* kStarRow = "****!!!!****!!!!****!!!!****";
// Beyond this a block's bookkeeping could wrap; such requests are refused.
constexpr size_t kLargestRequest = std::numeric_limits<size_t>::max() / 2;

size_t RoundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}
uintptr_t RoundDown16(uintptr_t p) {
  return p & ~uintptr_t{15};
}

// The raw size of a heap block: header, user bytes and, with guards, the trailing guard.
size_t HeapRawSize(size_t n, bool guarded) {
  // For 100 user bytes with guards: 100 + 504 + 384 = 988, rounded to 992, plus 16 is 1008;
  // without guards 604 becomes 608, then 624. The extra 16 leaves room to move the user start down
  // to a 16-byte boundary.
  return RoundUp(n + kBlockHeaderSize + (guarded ? kGuardLength : 0), 16) + 16;
}

void Announce(const char* line) {
  OutputDebugStringA("\r\n");
  OutputDebugStringA(kStarRow);
  OutputDebugStringA("\r\n");
  OutputDebugStringA(line);
  OutputDebugStringA("\r\n");
  OutputDebugStringA(kStarRow);
  OutputDebugStringA("\r\n");
}

std::string ModulePath(HMODULE module) {
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH + 1);
  return n && n <= MAX_PATH ? platform::ToAnsi(std::u16string_view(path, n)) : std::string();
}

}  // namespace

VXMemCollector::VXMemCollector(const TrackingSettings& settings, HMODULE module)
    : settings_(settings), report_(settings_, module) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  if (info.dwPageSize >= 4096) pageSize_ = info.dwPageSize;
  module_ = module;
}

VXMemCollector::~VXMemCollector() = default;

void VXMemCollector::Break() const {
  if (IsDebuggerPresent()) DebugBreak();
}

bool VXMemCollector::TakeMemory(size_t n, Raw* raw) {
  switch (settings_.mode) {
    case TrackingMode::PageGuarded: {
      // For 100 bytes and 4096-byte pages, 1008 rounds to one page; the 12288-byte region is
      // committed no-access, then its middle page is made read-write, leaving a no-access page on
      // each side.
      const size_t inner = RoundUp(HeapRawSize(n, true), pageSize_);
      const size_t region = inner + 2 * pageSize_;
      void* start = VirtualAlloc(nullptr, region, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
      DWORD old = 0;
      if (start &&
          VirtualProtect(static_cast<BYTE*>(start) + pageSize_, inner, PAGE_READWRITE, &old)) {
        *raw = {static_cast<BYTE*>(start), region, BlockSource::PageGuarded, true};
        return true;
      }
      if (start) VirtualFree(start, region, MEM_RELEASE);
      ReportInUse();
      // The block is still given, from the C runtime and without guards.
      const size_t size = HeapRawSize(n, true);
      // The fallback is marked unguarded, so Allocate writes no guard bytes into it and
      // CheckGuards later skips it.
      void* p = std::calloc(1, size);
      if (!p) return false;
      *raw = {static_cast<BYTE*>(p), size, BlockSource::CRuntime, false};
      return true;
    }
    case TrackingMode::GuardedCRuntime: {
      const size_t size = HeapRawSize(n, true);
      void* p = std::malloc(size);
      if (!p) return false;
      *raw = {static_cast<BYTE*>(p), size, BlockSource::CRuntime, true};
      return true;
    }
    default: {
      const bool guarded = settings_.mode == TrackingMode::GuardedHeap;
      const size_t size = HeapRawSize(n, guarded);
      void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
      if (!p) return false;
      *raw = {static_cast<BYTE*>(p), size, BlockSource::ProcessHeap, guarded};
      return true;
    }
  }
}

void* VXMemCollector::Allocate(size_t size, int kind, const void* caller, uint32_t* id,
                               const SourcePlace* where) {
  // Every refusal below leaves *id at 0; real ids start at 1.
  if (id) *id = 0;
  if (settings_.failSize && size >= settings_.failSize) return nullptr;
  if (size == 0 || size > kLargestRequest) return nullptr;
  Raw raw{};
  if (!TakeMemory(size, &raw)) {
    ReportInUse();
    return nullptr;
  }
  // The accessible end: in page-guarded blocks the inaccessible last page starts there.
  BYTE* end = raw.start + raw.size - (raw.source == BlockSource::PageGuarded ? pageSize_ : 0);
  // In the page-guarded example end is start + 8192 and the user start is start + 8192 − 100 − 384
  // = start + 7708, rounded down to start + 7696, so a write past the trailing guard hits the last
  // page.
  BYTE* user = reinterpret_cast<BYTE*>(
      RoundDown16(reinterpret_cast<uintptr_t>(end) - size - (raw.guarded ? kGuardLength : 0)));
  auto* header = reinterpret_cast<MemBlockHeader*>(user - kBlockHeaderSize);
  // A header that would begin before the raw block cannot be used; the raw memory goes back
  // through a stack header carrying the fields GiveBack reads, and the request fails.
  if (reinterpret_cast<BYTE*>(header) < raw.start) {
    Break();
    MemBlockHeader stray{};
    stray.raw = reinterpret_cast<uintptr_t>(raw.start);
    stray.source = static_cast<uint8_t>(raw.source);
    stray.size = raw.size;
    GiveBack(&stray);
    return nullptr;
  }
  // The whole header, padding included, is zeroed, so the reserved bytes stay zero in the report
  // file and an absent source place reads as none.
  std::memset(header, 0, kBlockHeaderSize);
  header->signature = kBlockSignature;
  // fetch_add returns the old value, so ids run 1, 2, 3 and the count printed at teardown equals
  // the number handed out.
  header->id = nextId_.fetch_add(1, std::memory_order_relaxed) + 1;
  header->size = size;
  header->kind = static_cast<uint32_t>(kind);
  header->caller = reinterpret_cast<uintptr_t>(caller);
  if (where) SetBlockLocation(*header, *where);
  header->source = static_cast<uint8_t>(raw.source);
  header->user = reinterpret_cast<uintptr_t>(user);
  header->raw = reinterpret_cast<uintptr_t>(raw.start);
  if (raw.guarded) {
    header->leadingGuardLength = kGuardLength;
    std::memset(header->leadingGuard, kGuardByte, kGuardLength);
    header->trailingGuardStart = reinterpret_cast<uintptr_t>(user + size);
    // In the 100-byte guarded heap example from a 16-aligned start the user bytes begin at start +
    // 512 and the trailing guard runs from start + 612 to start + 1008, 396 bytes: 384 plus the
    // alignment slack.
    header->trailingGuardLength = static_cast<uint64_t>(end - (user + size));
    std::memset(user + size, kGuardByte, end - (user + size));
  }
  if (id) *id = header->id;
  std::lock_guard<std::mutex> guard(lock_);
  header->previous = tail_;
  if (tail_)
    tail_->next = header;
  else
    head_ = header;
  tail_ = header;
  ++live_;
  return user;
}

void VXMemCollector::CheckGuards(MemBlockHeader* block) {
  // Only blocks that really got guards are checked, wherever the mode asked them to come from.
  if (block->leadingGuardLength != kGuardLength || block->trailingGuardLength == 0) return;
  for (size_t i = 0; i < kGuardLength; ++i)
    if (block->leadingGuard[i] != kGuardByte) block->underrun = 1;
  const BYTE* trailing = reinterpret_cast<const BYTE*>(block->trailingGuardStart);
  for (uint64_t i = 0; i < block->trailingGuardLength; ++i)
    if (trailing[i] != kGuardByte) block->overrun = 1;
  if (!block->underrun && !block->overrun) return;
  Break();
  std::lock_guard<std::mutex> guard(lock_);
  report_.Add(*block, ReportType::AccessViolation);
}

void VXMemCollector::GiveBack(MemBlockHeader* block) {
  void* raw = reinterpret_cast<void*>(static_cast<uintptr_t>(block->raw));
  switch (static_cast<BlockSource>(block->source)) {
    case BlockSource::ProcessHeap:
      HeapFree(GetProcessHeap(), 0, raw);
      break;
    case BlockSource::CRuntime:
      std::free(raw);
      break;
    case BlockSource::PageGuarded: {
      const size_t region =
          block->size ? RoundUp(HeapRawSize(block->size, true), pageSize_) + 2 * pageSize_ : 0;
      if (!VirtualFree(raw, region, MEM_RELEASE)) ReportInUse();
      break;
    }
  }
}

void VXMemCollector::Release(void** pointer, int kind) {
  if (!pointer || !*pointer) return;
  BYTE* user = static_cast<BYTE*>(*pointer);
  auto* header = reinterpret_cast<MemBlockHeader*>(user - kBlockHeaderSize);
  // All three must match: the signature, the user pointer the header recorded, and the kind asked
  // for.
  if (header->signature != kBlockSignature || header->user != reinterpret_cast<uintptr_t>(user) ||
      header->kind != static_cast<uint32_t>(kind)) {
    Break();
    // A block of ours released as the other kind is reported; it stays allocated.
    if (header->signature == kBlockSignature && header->user == reinterpret_cast<uintptr_t>(user)) {
      std::lock_guard<std::mutex> guard(lock_);
      report_.Add(*header, ReportType::AccessViolation);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (header->previous)
      header->previous->next = header->next;
    else
      head_ = header->next;
    if (header->next)
      header->next->previous = header->previous;
    else
      tail_ = header->previous;
    header->previous = header->next = nullptr;
    --live_;
    // After teardown the list held only leaked blocks, so each late release is reported as a leak
    // with the late flag set, and the report is closed once the last one is gone.
    if (tornDown_) {
      header->releasedAfterTeardown = 1;
      if (!lateReleaseAnnounced_) {
        lateReleaseAnnounced_ = true;
        Announce(" Reporting releases after tear down of VXMemCollector Object ");
      }
      report_.Add(*header, ReportType::Leak);
      if (live_ == 0) {
        report_.Close();
        Announce(" Completed reporting of releases after tear down of VXMemCollector Object ");
      }
    }
  }
  // These run after the lock is released, because CheckGuards takes lock_ itself and a std::mutex
  // may not be locked twice by one thread.
  CheckGuards(header);
  GiveBack(header);
  *pointer = nullptr;
}

void VXMemCollector::ReportInUse() {
  // Runs once per collector, so a memory failure seen in both TakeMemory and Allocate dumps the
  // list only once.
  if (inUseReported_) return;
  inUseReported_ = true;
  Break();
  std::lock_guard<std::mutex> guard(lock_);
  uint64_t bytes = 0;
  for (MemBlockHeader* b = head_; b; b = b->next) {
    report_.Add(*b, ReportType::InUse);
    bytes += b->size;
  }
  char line[128];
  std::snprintf(line, sizeof line, "%zu allocations active, consuming %" PRIu64 " bytes\r\n", live_,
                bytes);
  OutputDebugStringA(line);
}

void VXMemCollector::Teardown() {
  std::lock_guard<std::mutex> guard(lock_);
  if (tornDown_) return;
  Announce(" Starting memory allocation tracking reporting ");
  OutputDebugStringA(("Process Name: " + ModulePath(nullptr) + "\r\n").c_str());
  OutputDebugStringA(("Current Module Name: " + ModulePath(module_) + "\r\n").c_str());
  uint64_t leaked = 0;
  for (MemBlockHeader* b = head_; b; b = b->next) {
    report_.Add(*b, ReportType::Leak);
    leaked += b->size;
  }
  char line[128];
  std::snprintf(line, sizeof line, "Total number of allocations tracked: %u\n",
                nextId_.load(std::memory_order_relaxed));
  OutputDebugStringA(line);
  if (live_) {
    std::snprintf(line, sizeof line, "Total leaked size: %" PRIu64 "\n", leaked);
    OutputDebugStringA(line);
    OutputDebugStringA("\r\n********** Memory was leaked **********\r\n");
  } else {
    OutputDebugStringA("\r\n********** Clean System **********\r\n");
  }
  // With blocks still live the report stays open so their later releases append to it; StopSymbols
  // only unloads the symbols, and a later Add loads them again.
  if (live_ == 0) report_.Close();
  report_.StopSymbols();
  Announce(" Completed memory allocation tracking reporting ");
  tornDown_ = true;
}

size_t VXMemCollector::LiveBlocks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return live_;
}

uint64_t VXMemCollector::LiveBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  uint64_t bytes = 0;
  for (MemBlockHeader* b = head_; b; b = b->next) bytes += b->size;
  return bytes;
}

}  // namespace kv
