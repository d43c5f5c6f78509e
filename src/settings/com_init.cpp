/*
 * Keeps a stack of COM initialisation results for each thread, so that each successful one is
 * undone once, on its own thread. COMInitSingleton maps thread ids to COMWrapper stacks under a
 * mutex. Track pushes a result onto the calling thread's stack, and ReleaseThread pops the top,
 * calling CoUninitialize only for a success not yet undone. Both arrays grow in fixed steps
 * through the diagnostics allocator.
 */
#include "settings/com_init.h"

#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/com_runtime.h"
#include "platform/process.h"
#include "platform/ticks.h"

namespace kv {

namespace {

// Grows a hook-allocated array by step elements, keeping its contents.
template <typename T>
bool Grow(T** array, size_t count, size_t* capacity, size_t step) {
  // A full array of 64 slots with a step of 64 becomes 128 zeroed slots; the first 64 are copied
  // from the old array, which is then released.
  const size_t bigger = *capacity + step;
  T* grown = static_cast<T*>(Allocate(bigger * sizeof(T), AllocKind::Record));
  if (!grown) return false;
  std::memset(static_cast<void*>(grown), 0, bigger * sizeof(T));
  if (*array) {
    std::memcpy(static_cast<void*>(grown), *array, count * sizeof(T));
    void* old = *array;
    Release(&old, AllocKind::Record);
  }
  *array = grown;
  *capacity = bigger;
  return true;
}

}  // namespace

COMWrapper::~COMWrapper() {
  if (records_) {
    void* block = records_;
    Release(&block, AllocKind::Record);
  }
}

bool COMWrapper::Push(HRESULT result) {
  if (count_ == capacity_ && !Grow(&records_, count_, &capacity_, kGrowth)) return false;
  records_[count_++] = ComInitRecord{result, GetTickCount(), 0};
  return true;
}

void COMWrapper::Pop() {
  if (count_ == 0) return;
  ComInitRecord& top = records_[count_ - 1];
  // Any non-negative result, S_FALSE included, needs its own CoUninitialize; a failure such as a
  // changed apartment mode does not.
  if (top.result >= 0 && !top.uninitialised) {
    top.uninitialised = 1;
    CoUninitialize();
  }
  --count_;
  // The vacated slot keeps the marker, so popped records can be told apart through Slot.
  top = ComInitRecord{static_cast<HRESULT>(kReleasedRecordMarker), kReleasedRecordMarker,
                      kReleasedRecordMarker};
}

COMInitSingleton& COMInitSingleton::Instance() {
  // Created on the first call and kept until the process's static objects are destroyed.
  static COMInitSingleton instance;
  return instance;
}

COMInitSingleton::~COMInitSingleton() {
  for (size_t i = 0; i < count_; ++i) DeleteObject(entries_[i].wrapper);
  if (entries_) {
    void* block = entries_;
    Release(&block, AllocKind::Record);
  }
}

COMWrapper* COMInitSingleton::ThreadWrapper() {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> guard(lock_);
  // Searched newest first; entries are never removed, so a later thread that gets the same id
  // reuses that wrapper.
  for (size_t i = count_; i-- > 0;)
    if (entries_[i].threadId == self) return entries_[i].wrapper;
  if (count_ == capacity_ && !Grow(&entries_, count_, &capacity_, kGrowth)) return nullptr;
  COMWrapper* wrapper = NewObject<COMWrapper>();
  if (!wrapper) return nullptr;
  entries_[count_++] = Entry{self, wrapper};
  return wrapper;
}

HRESULT COMInitSingleton::InitializeThread() {
  return Track(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

HRESULT COMInitSingleton::Track(HRESULT result) {
  COMWrapper* wrapper = ThreadWrapper();
  // Without a record the initialisation could never be matched; undo it now.
  if ((!wrapper || !wrapper->Push(result)) && result >= 0) CoUninitialize();
  return result;
}

void COMInitSingleton::ReleaseThread() {
  if (COMWrapper* wrapper = ThreadWrapper()) wrapper->Pop();
}

size_t COMInitSingleton::ThreadCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

size_t COMInitSingleton::Capacity() const {
  std::lock_guard<std::mutex> guard(lock_);
  return capacity_;
}

}  // namespace kv
