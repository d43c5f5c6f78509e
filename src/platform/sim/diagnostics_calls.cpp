// Virtual memory over the host's pages, the process heap, the debugger, local time and
// owner-only files.
#include <cstdlib>
#include <ctime>

#include "platform/debugger.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/local_time.h"
#include "platform/private_files.h"
#include "platform/process_heap.h"
#include "platform/sim/debugger_state.h"
#include "platform/sim/host_folder.h"
#include "platform/sim/host_memory.h"
#include "platform/sim/machine.h"
#include "platform/virtual_memory.h"
#include "platform/win_errors.h"

namespace sim {

// Every accessor takes mutex_, so the debugger state never needs the machine lock.
void DebuggerState::SetAttached(bool attached) {
  std::lock_guard<std::mutex> guard(mutex_);
  attached_ = attached;
}
bool DebuggerState::Attached() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return attached_;
}
void DebuggerState::Break() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++breaks_;
}
size_t DebuggerState::Breaks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return breaks_;
}
void DebuggerState::Write(const char* text) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (text) output_ += text;
}
std::string DebuggerState::Output() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return output_;
}
// Resets the output and the break count but leaves the attached flag unchanged.
void DebuggerState::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  output_.clear();
  breaks_ = 0;
}

DebuggerState& Debugger() {
  // Never destroyed: modules write to it while they unload at process end.
  static DebuggerState* state = new DebuggerState;
  return *state;
}

}  // namespace sim

// Only the page size and the fixed 65536 granularity are set; the other fields keep what the
// caller had.
void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  info->dwPageSize = static_cast<DWORD>(sim::HostPageSize());
  info->dwAllocationGranularity = 65536;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  // Only new reservations work: a given address, a zero size or a missing MEM_RESERVE fails. The
  // host is told only whether the protection is PAGE_READWRITE.
  if (address || size == 0 || !(type & MEM_RESERVE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* p = sim::HostReservePages(size, protect == PAGE_READWRITE);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return p;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protect, DWORD* oldProtect) {
  if (!address || !oldProtect || !sim::HostProtectPages(address, size, protect == PAGE_READWRITE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *oldProtect = PAGE_NOACCESS;
  return TRUE;
}

// Unlike the platform, the region's size must be given: the size it was reserved with.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  if (!address || type != MEM_RELEASE || size == 0 || !sim::HostReleasePages(address, size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HANDLE GetProcessHeap() {
  // A fixed pseudo-handle; HeapAlloc and HeapFree only check that they receive this value.
  return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x4850));
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  if (heap != GetProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* p =
      (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  if (heap != GetProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The block goes straight to free, so it must come from HeapAlloc.
  std::free(block);
  return TRUE;
}

BOOL IsDebuggerPresent() {
  return sim::Debugger().Attached() ? TRUE : FALSE;
}

void DebugBreak() {
  sim::Debugger().Break();
}

// The debugger sees everything; while the machine lives it also keeps each call as a line.
void OutputDebugStringA(const char* text) {
  if (!text) return;
  sim::Debugger().Write(text);
  // MachineAlive is checked before the machine is touched, so output written while modules unload
  // after the machine is gone only reaches the debugger.
  if (!sim::MachineAlive()) return;
  auto guard = sim::machine().lock();
  sim::machine().DebugOutput().emplace_back(text);
}

namespace platform {

FILE* CreatePrivateFile(std::u16string_view windowsPath) {
  // An empty host path means the Windows path maps to no host location.
  const std::string host = HostPath(windowsPath);
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  FILE* f = nullptr;
  // A non-zero result becomes the last error; f is returned either way.
  if (const DWORD e = sim::CreateNewHostFile(host, false, &f)) SetLastError(e);
  return f;
}

}  // namespace platform
