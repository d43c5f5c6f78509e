/*
 * Fakes the network-discovery COM component. InstallNetworkDiscovery registers a factory with the
 * machine's COM runtime, and each creation makes one DiscoveryObject; all of these objects share
 * the returned NetworkDiscoveryFake state. Each object is counted in liveObjects while it lives,
 * logs every FindDevice question and answers from the configured results. A weak pointer behind
 * its own mutex lets InstalledNetworkDiscovery reach the state only while the installed factory
 * still holds it.
 */
#include "platform/sim/network_discovery_fake.h"

#include <cstring>
#include <mutex>

#include "platform/com_runtime.h"
#include "platform/network_discovery.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"

namespace sim {

namespace {

class DiscoveryObject final : public IVXNetworkDiscovery {
 public:
  explicit DiscoveryObject(std::shared_ptr<NetworkDiscoveryFake> state) : state_(std::move(state)) {
    // liveObjects rises here and falls in the final Release, so it counts objects not yet fully
    // released.
    ++state_->liveObjects;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv || !riid) return E_POINTER;
    *ppv = nullptr;
    if (*riid != IID_IUnknown && *riid != IID_IVXNetworkDiscovery) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IVXNetworkDiscovery*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      --state_->liveObjects;
      delete this;
    }
    return left;
  }
  HRESULT FindDevice(LPCWSTR printerName, LPCWSTR portName, DWORD* found, DWORD* detail) override {
    // The question is logged before the pointer check, so even calls that return E_POINTER appear
    // in asked.
    state_->asked.emplace_back(platform::View(printerName), platform::View(portName));
    if (!found || !detail) return E_POINTER;
    *found = state_->found;
    *detail = 0;
    return state_->findResult;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetAddress(LPWSTR* address, DWORD* detail) override {
    if (!address || !detail) return E_POINTER;
    *address = nullptr;
    *detail = 0;
    // A failing result or nullAddress returns with *address left null; a success with nullAddress
    // therefore hands out no text.
    if (state_->addressResult < 0 || state_->nullAddress) return state_->addressResult;
    // The byte count includes the terminator: a 9-unit address takes (9 + 1) * 2 = 20 bytes of
    // task memory, which the caller frees.
    const size_t bytes = (state_->address.size() + 1) * sizeof(WCHAR);
    *address = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*address) return E_OUTOFMEMORY;
    std::memcpy(*address, state_->address.c_str(), bytes);
    return state_->addressResult;
  }

 private:
  std::shared_ptr<NetworkDiscoveryFake> state_;
  ULONG refs_ = 0;
};

std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}
// Held by the installed component, so it is gone once the machine is reset.
std::weak_ptr<NetworkDiscoveryFake>& Installed() {
  static std::weak_ptr<NetworkDiscoveryFake> state;
  return state;
}

}  // namespace

std::shared_ptr<NetworkDiscoveryFake> InstalledNetworkDiscovery() {
  std::lock_guard guard(StateMutex());
  return Installed().lock();
}

std::shared_ptr<NetworkDiscoveryFake> InstallNetworkDiscovery(NetworkDiscoveryFake config) {
  auto state = std::make_shared<NetworkDiscoveryFake>(std::move(config));
  auto guard = machine().lock();
  machine().Com().Install(CLSID_VXNetworkDiscovery, [state](REFIID iid, void** ppv) {
    // The count starts at 0. AddRef takes it to 1, and a successful QueryInterface takes it to 2,
    // so Release leaves the caller one reference. When QueryInterface fails, Release takes the
    // count back to 0 and deletes the object.
    auto* object = new DiscoveryObject(state);
    object->AddRef();
    const HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
  });
  std::lock_guard stateGuard(StateMutex());
  Installed() = state;
  return state;
}

}  // namespace sim
