/*
 * Passes setting reads to one process-wide observer. TraceReads installs or clears it under
 * g_mutex and keeps ReadTraceSwitch in step with it. Each TraceRead overload turns its value into
 * text, and the string form hands a SettingRead to the observer under the same lock.
 */
#include <mutex>

#include "platform/read_trace.h"
#include "platform/text_codec.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::function<void(const SettingRead&)>& Observer() {
  static std::function<void(const SettingRead&)> observer;
  return observer;
}

}  // namespace

std::atomic<bool>& ReadTraceSwitch() {
  static std::atomic<bool> on{false};
  return on;
}

void TraceReads(std::function<void(const SettingRead&)> observer) {
  std::lock_guard<std::mutex> guard(g_mutex);
  // The switch is set under the lock together with the observer. Passing an empty function clears
  // both, which turns tracing off.
  ReadTraceSwitch().store(static_cast<bool>(observer), std::memory_order_relaxed);
  Observer() = std::move(observer);
}

void TraceRead(std::string_view kind, std::string_view name, std::string_view value) {
  std::lock_guard<std::mutex> guard(g_mutex);
  // The observer runs while g_mutex is held. A call back into TraceReads or TraceRead from inside
  // it would wait on that same lock.
  if (Observer()) Observer()(SettingRead{kind, std::string(name), std::string(value)});
}

void TraceRead(std::string_view kind, std::string_view name, std::u16string_view value) {
  TraceRead(kind, name, std::string_view(Utf8(value)));
}

void TraceRead(std::string_view kind, std::string_view name, std::int64_t value) {
  TraceRead(kind, name, std::string_view(std::to_string(value)));
}

void TraceRead(std::string_view kind, std::string_view name, double value) {
  // std::to_string always prints six decimals. Trailing zeros are trimmed and then any bare point,
  // so 2.5 gives "2.500000" then "2.5", and 3.0 gives "3".
  std::string text = std::to_string(value);
  while (text.size() > 1 && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  TraceRead(kind, name, std::string_view(text));
}

}  // namespace platform
