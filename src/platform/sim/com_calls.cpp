// The COM runtime over the simulated machine.
#include <cstdlib>

#include "platform/com_runtime.h"
#include "platform/process.h"
#include "platform/sim/host_system_facts.h"
#include "platform/sim/machine.h"

HRESULT CoInitializeEx(void*, DWORD coInit) {
  // Only the apartment-threaded bit is kept, so other flags never affect the mode comparison.
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  auto guard = sim::machine().lock();
  // operator[] creates an apartment with a zero count on a thread's first call.
  sim::Apartment& a = sim::machine().Com().apartments[GetCurrentThreadId()];
  if (sim::machine().UsesReal(sim::Facility::Com)) {
    // The system's answer; the machine keeps the count too, for what it creates.
    const HRESULT r = sim::HostCoInitializeEx(coInit);
    if (r == S_OK || r == S_FALSE) {
      // The first success fixes the model; later ones only raise the count, and the host runtime's
      // own answer is what the caller gets.
      if (a.count++ == 0) a.model = model;
    }
    return r;
  }
  // Simulated: the first initialisation gives S_OK, a repeat with the same model S_FALSE and one
  // more count, a different model RPC_E_CHANGED_MODE with no count.
  if (a.count == 0) {
    a.model = model;
    a.count = 1;
    return S_OK;
  }
  if (a.model != model) return RPC_E_CHANGED_MODE;
  ++a.count;
  return S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
  auto guard = sim::machine().lock();
  auto& apartments = sim::machine().Com().apartments;
  auto it = apartments.find(GetCurrentThreadId());
  // The host runtime is called even when the machine counted no initialisation for this thread.
  if (sim::machine().UsesReal(sim::Facility::Com)) sim::HostCoUninitialize();
  // Calls past zero are ignored, so the count never goes negative.
  if (it != apartments.end() && it->second.count > 0) --it->second.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** ppv) {
  if (!ppv || !clsid || !iid) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The factory is copied out and run after the lock is released, so objects it creates can take
  // the machine lock in their constructors.
  sim::ComFactory factory;
  {
    auto guard = sim::machine().lock();
    auto& components = sim::machine().Com().components;
    auto it = components.find(*clsid);
    if (it == components.end()) return REGDB_E_CLASSNOTREG;
    factory = it->second;
  }
  return factory(iid, ppv);
}

void* CoTaskMemAlloc(SIZE_T size) {
  // A zero-size request still gets its own block; liveTaskBlocks is successful allocations minus
  // frees of non-null blocks.
  void* block = std::malloc(size ? size : 1);
  if (block) {
    auto guard = sim::machine().lock();
    ++sim::machine().Com().liveTaskBlocks;
  }
  return block;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  std::free(block);
  auto guard = sim::machine().lock();
  --sim::machine().Com().liveTaskBlocks;
}
