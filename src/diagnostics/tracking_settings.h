// Whether and how allocations are tracked, from the machine's profiler settings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

enum class TrackingMode : uint32_t {
  Off = 0,
  ProcessHeap = 1,
  PageGuarded = 2,
  GuardedHeap = 3,
  GuardedCRuntime = 4,
};

struct TrackingSettings {
  TrackingMode mode = TrackingMode::Off;
  uint64_t failSize = 0;        // 0: no allocation is refused for its size
  char logDirectory[261] = {};  // ANSI, ends in a backslash; empty: the temporary folder
  bool appendSymbolServer = false;
};

// Read under HKLM "SOFTWARE\Corvantis\VXProfiler"; without the key, tracking is off. The log
// folder is created; a folder that cannot be had falls back to the temporary one. Uses only
// the platform's calls, never the allocator hook it configures.
TrackingSettings ReadTrackingSettings();

// Where report files go: the log folder when set, else the temporary folder.
void ReportDirectory(const TrackingSettings& settings, char* out, size_t size);

}  // namespace kv
