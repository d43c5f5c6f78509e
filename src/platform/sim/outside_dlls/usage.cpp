// The usage-data component as an in-process COM server DLL of the Windows build: its one class
// factory hands out the machine's fake object.
#include "platform/com.h"
#include "platform/sim/outside_components.h"
#include "platform/usage_data.h"

namespace {

// One factory for the life of the DLL, which says it can never unload.
class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!iid || (!IsEqualGUID(*iid, IID_IUnknown) && !IsEqualGUID(*iid, IID_IClassFactory)))
      return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return sim::FakeUsageDataObject(iid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!clsid || !IsEqualGUID(*clsid, CLSID_UsageData)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() {
  return S_FALSE;
}
