// IVXRKT5RenderCF: the class factory handed out by DllGetClassObject.
#pragma once

#include "diagnostics/allocator.h"
#include "platform/com.h"

namespace kv {

class IVXRKT5RenderCF final : public IClassFactory {
 public:
  IVXRKT5RenderCF();
  IVXRKT5RenderCF(const IVXRKT5RenderCF&) = delete;
  IVXRKT5RenderCF& operator=(const IVXRKT5RenderCF&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  // The destructor is private, so only DeleteObject, reached through ReleaseReference at zero, can
  // destroy a factory.
  ~IVXRKT5RenderCF();
  template <typename T>
  friend void DeleteObject(T*);
  // The creator owns this first reference and must drop it with Release after handing out an
  // interface.
  LONG refs_ = 1;
};

IVXRKT5RenderCF* CreateClassFactory();

}  // namespace kv
