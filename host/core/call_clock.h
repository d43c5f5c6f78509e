// The time a job spends in the plug-in, told from the core's own time by the calls that cross
// between them.
#pragma once

#include <chrono>

namespace host {

// Splits the job's time between the plug-in and the core as calls cross between them.
class CallClock {
 public:
  // Without a place for the plug-in's seconds the clock is never read.
  explicit CallClock(double* pluginSeconds) : pluginSeconds_(pluginSeconds) {}
  bool Switch(bool toPlugin) {
    if (toPlugin == inPlugin_) return inPlugin_;  // the same owner: nothing to split
    const bool was = inPlugin_;
    inPlugin_ = toPlugin;
    if (pluginSeconds_) {
      const auto now = std::chrono::steady_clock::now();
      if (was) *pluginSeconds_ += std::chrono::duration<double>(now - since_).count();
      since_ = now;
    }
    return was;
  }

 private:
  double* pluginSeconds_;
  bool inPlugin_ = false;
  std::chrono::steady_clock::time_point since_;
};

class Owner {
 public:
  Owner(CallClock* clock, bool plugin) : clock_(clock), was_(clock->Switch(plugin)) {}
  ~Owner() { clock_->Switch(was_); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

 private:
  CallClock* clock_;
  bool was_;
};

}  // namespace host
