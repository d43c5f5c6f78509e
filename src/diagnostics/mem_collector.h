// The allocation tracker: every live tracked block in a list, guard bytes or guard pages around
// it, checks on release, and the leak report at teardown.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "diagnostics/leak_report.h"
#include "diagnostics/mem_block_header.h"
#include "diagnostics/source_place.h"
#include "diagnostics/tracking_settings.h"
#include "platform/win_types.h"

namespace kv {

class VXMemCollector {
 public:
  // `module` is the module being tracked (the plug-in), named in the report.
  VXMemCollector(const TrackingSettings& settings, HMODULE module);
  ~VXMemCollector();
  VXMemCollector(const VXMemCollector&) = delete;
  VXMemCollector& operator=(const VXMemCollector&) = delete;

  // Null for size 0, sizes at or above the fail size, sizes whose block size would wrap, and
  // failed system allocations. `id` receives the block id; `where`, when known, is the caller's
  // place in the source, which the report prefers to what the symbols say of `caller`.
  void* Allocate(size_t size, int kind, const void* caller, uint32_t* id,
                 const SourcePlace* where = nullptr);
  // A null pointer is a no-op; a block of the other kind (or not a tracked block) is reported
  // and not freed. Sets *pointer to null when freed.
  void Release(void** pointer, int kind);

  // The end-of-process report; blocks released later are reported one by one.
  void Teardown();

  size_t LiveBlocks() const;
  uint64_t LiveBytes() const;
  const TrackingSettings& Settings() const { return settings_; }
  const LeakReport& Report() const { return report_; }

 private:
  struct Raw {
    BYTE* start;
    size_t size;
    BlockSource source;
    bool guarded;
  };
  bool TakeMemory(size_t userSize, Raw* raw);
  void GiveBack(MemBlockHeader* block);
  void CheckGuards(MemBlockHeader* block);
  void ReportInUse();
  void Break() const;

  TrackingSettings settings_;
  HMODULE module_ = nullptr;
  size_t pageSize_ = 4096;
  // Never destroyed before the collector: releases after teardown still take it.
  mutable std::mutex lock_;
  MemBlockHeader* head_ = nullptr;
  MemBlockHeader* tail_ = nullptr;
  size_t live_ = 0;
  std::atomic<uint32_t> nextId_{0};
  bool tornDown_ = false;
  bool lateReleaseAnnounced_ = false;
  bool inUseReported_ = false;
  LeakReport report_;
};

}  // namespace kv
