// What the plug-in's COM objects share: answering QueryInterface for a fixed set of interface
// ids, and the interlocked reference count that destroys the object at zero.
#pragma once

#include <initializer_list>

#include "diagnostics/allocator.h"
#include "platform/com.h"
#include "platform/interlocked.h"

namespace kv {

// Hands out self (with a reference added) for any of the accepted ids; anything else clears
// the out pointer and answers E_NOINTERFACE.
inline HRESULT AnswerQuery(IUnknown* self, REFIID riid, void** ppv,
                           std::initializer_list<const IID*> accepted) {
  if (!ppv) return E_POINTER;
  if (riid) {
    for (const IID* id : accepted) {
      if (IsEqualGUID(*riid, *id)) {
        *ppv = self;
        self->AddRef();
        return S_OK;
      }
    }
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Drops one reference; at zero the object is destroyed through the allocator hook.
template <typename T>
ULONG ReleaseReference(T* self, LONG* refs) {
  const LONG left = InterlockedDecrement(refs);
  if (left == 0) DeleteObject(self);
  return static_cast<ULONG>(left);
}

}  // namespace kv
