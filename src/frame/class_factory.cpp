/*
 * Implements the class factory's COM methods. Each factory counts itself through ObjectCreated and
 * ObjectDestroyed, starts with one reference held by its creator, and is destroyed through
 * ReleaseReference at zero. CreateInstance makes a plug-in object and hands back the interface
 * asked for.
 */
#include "frame/class_factory.h"

#include "diagnostics/allocator.h"
#include "frame/com_object.h"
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
  return AnswerQuery(this, riid, ppv, {&IID_IUnknown, &IID_IClassFactory});
}

ULONG IVXRKT5RenderCF::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG IVXRKT5RenderCF::Release() {
  return ReleaseReference(this, &refs_);
}

HRESULT IVXRKT5RenderCF::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused outright, before any object is made.
  if (outer) return CLASS_E_NOAGGREGATION;
  IVXRKT5RenderCB* object = CreatePluginObject();
  if (!object) return E_OUTOFMEMORY;
  // The new object holds its creator's reference; QueryInterface adds one for the caller and
  // Release drops the creator's, so a failed query destroys the object here.
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT IVXRKT5RenderCF::LockServer(BOOL lock) {
  // Any nonzero BOOL counts as a lock.
  ServerLock(lock != FALSE);
  return S_OK;
}

}  // namespace kv
