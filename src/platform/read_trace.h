// Which settings the plug-in reads, for a tool that asks why a fragment was written (`kvrend
// explain`). Host facility, not a platform call. Off unless a tool switches it on; then the
// plug-in's single accessors (the record's typed getters, feature access, the value readers)
// report each read with its value. Off, a read costs one relaxed load and a branch.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct SettingRead {
  std::string_view kind;  // "private", "feature", "printer data", "registry"
  std::string name;
  std::string value;
};

std::atomic<bool>& ReadTraceSwitch();

inline bool ReadsTraced() {
  static std::atomic<bool>& on = ReadTraceSwitch();
  return on.load(std::memory_order_relaxed);
}

// Starts (a callable) or stops (an empty one) the tracing.
void TraceReads(std::function<void(const SettingRead&)> observer);

void TraceRead(std::string_view kind, std::string_view name, std::string_view value);
void TraceRead(std::string_view kind, std::string_view name, std::u16string_view value);
void TraceRead(std::string_view kind, std::string_view name, std::int64_t value);
void TraceRead(std::string_view kind, std::string_view name, double value);

}  // namespace platform
