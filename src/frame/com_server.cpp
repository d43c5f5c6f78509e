// The library's two exports.
#include "frame/class_factory.h"
#include "frame/class_ids.h"
#include "frame/module_state.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only the plug-in's class id is served; a null id gets the same answer.
  if (!clsid || !IsEqualGUID(*clsid, kv::CLSID_VXRenderPlugin)) return CLASS_E_CLASSNOTAVAILABLE;
  kv::IVXRKT5RenderCF* factory = kv::CreateClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  // The creation reference is dropped; the caller keeps the one QueryInterface added, and on a
  // failed query the factory is destroyed here.
  factory->Release();
  return hr;
}

KV_EXPORT HRESULT DllCanUnloadNow() {
  // S_FALSE keeps the library loaded while ModuleInUse reports true.
  return kv::ModuleInUse() ? S_FALSE : S_OK;
}
