// The simulated debugger: whether one is attached, the breaks it saw and the output the
// process wrote to it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class DebuggerState {
 public:
  void SetAttached(bool attached);
  bool Attached() const;
  void Break();
  size_t Breaks() const;
  void Write(const char* text);
  // Everything written so far, in order.
  std::string Output() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  bool attached_ = false;
  size_t breaks_ = 0;
  std::string output_;
};

// Lives for the whole process, beyond machine resets and module unloads.
DebuggerState& Debugger();

}  // namespace sim
