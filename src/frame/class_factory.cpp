#include "frame/class_factory.h"

#include "diagnostics/allocator.h"
#include "frame/module_state.h"
#include "frame/plugin_object.h"
#include "platform/interlocked.h"

namespace kv {

IVXRKT5RenderCF::IVXRKT5RenderCF() {
  ObjectCreated();
}
IVXRKT5RenderCF::~IVXRKT5RenderCF() {
  ObjectDestroyed();
}

IVXRKT5RenderCF* CreateClassFactory() {
  return NewObject<IVXRKT5RenderCF>();
}

HRESULT IVXRKT5RenderCF::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid && (IsEqualGUID(*riid, IID_IUnknown) || IsEqualGUID(*riid, IID_IClassFactory))) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG IVXRKT5RenderCF::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG IVXRKT5RenderCF::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) DeleteObject(this);
  return static_cast<ULONG>(left);
}

HRESULT IVXRKT5RenderCF::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IVXRKT5RenderCB* object = CreatePluginObject();
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT IVXRKT5RenderCF::LockServer(BOOL lock) {
  ServerLock(lock != FALSE);
  return S_OK;
}

}  // namespace kv
