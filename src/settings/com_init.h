// Tracking of the COM initialisations the plug-in makes on each thread, so that each one is
// undone exactly once on the thread that made it.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/win_types.h"

namespace kv {

struct ComInitRecord {
  HRESULT result;
  DWORD tick;
  DWORD uninitialised;
};

// Filled into a record once it has been popped.
inline constexpr DWORD kReleasedRecordMarker = 0xbaadf00d;

// One thread's stack of initialisations.
class COMWrapper {
 public:
  static constexpr size_t kGrowth = 64;

  COMWrapper() = default;
  ~COMWrapper();
  COMWrapper(const COMWrapper&) = delete;
  COMWrapper& operator=(const COMWrapper&) = delete;

  // False when the stack cannot grow.
  bool Push(HRESULT result);
  // Undoes the top initialisation when it succeeded and was not undone yet, then pops it.
  void Pop();

  size_t Depth() const { return count_; }
  size_t Capacity() const { return capacity_; }
  // Any slot below Capacity(), popped ones included.
  const ComInitRecord& Slot(size_t i) const { return records_[i]; }

 private:
  ComInitRecord* records_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

// The process's list of {thread, wrapper}.
class COMInitSingleton {
 public:
  static constexpr size_t kGrowth = 32;

  static COMInitSingleton& Instance();

  // Initialises COM on the calling thread as a single-threaded apartment and records the
  // result, whatever it is.
  HRESULT InitializeThread();
  // Records an initialisation the caller made on this thread (whatever its result) and
  // returns that result; one that cannot be recorded is undone at once.
  HRESULT Track(HRESULT result);
  // Undoes the calling thread's latest recorded initialisation.
  void ReleaseThread();

  // The calling thread's wrapper, created on first use; null when it cannot be created.
  COMWrapper* ThreadWrapper();

  size_t ThreadCount() const;
  size_t Capacity() const;

  COMInitSingleton() = default;
  ~COMInitSingleton();
  COMInitSingleton(const COMInitSingleton&) = delete;
  COMInitSingleton& operator=(const COMInitSingleton&) = delete;

 private:
  struct Entry {
    DWORD threadId;
    COMWrapper* wrapper;
  };
  mutable std::mutex lock_;
  Entry* entries_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

}  // namespace kv
