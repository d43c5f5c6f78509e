// IVXRKT5RenderCB: the plug-in object the core creates once per driver instance.
#pragma once

#include "diagnostics/allocator.h"
#include "platform/oem.h"

namespace kv {

// The plug-in object itself: it cannot be copied or assigned, and its destructor is private, so
// outside code cannot delete it or keep it as a local. Only the class itself and the friend
// template DeleteObject can end it.
class IVXRKT5RenderCB final : public IPrintOemPS2 {
 public:
  IVXRKT5RenderCB();
  IVXRKT5RenderCB(const IVXRKT5RenderCB&) = delete;
  IVXRKT5RenderCB& operator=(const IVXRKT5RenderCB&) = delete;

  // The COM identity methods, which share the one reference count in refs_.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) override;
  HRESULT DevMode(DWORD mode, POEMDMPARAM param) override;

  HRESULT EnableDriver(DWORD driverVersion, DWORD size, DRVENABLEDATA* ded) override;
  HRESULT DisableDriver() override;
  HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                     ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                     DRVENABLEDATA* coreTable, PDEVOEM* out) override;
  HRESULT DisablePDEV(PDEVOBJ pdevobj) override;
  HRESULT ResetPDEV(PDEVOBJ oldDevobj, PDEVOBJ newDevobj) override;

  HRESULT PublishDriverInterface(IUnknown* driverInterface) override;
  HRESULT Command(PDEVOBJ pdevobj, DWORD index, PVOID data, DWORD size, DWORD* result) override;

  HRESULT WritePrinter(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written) override;
  HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, PVOID buffer, DWORD size,
                            BOOL* adjusted) override;

 private:
  // Keeping this private stops a stray delete or a stack instance from bypassing the reference
  // count. DeleteObject is the one outside route to it.
  ~IVXRKT5RenderCB();
  template <typename T>
  friend void DeleteObject(T*);

  // Starts null, so any method that reaches it before it is assigned must allow for null.
  IPrintOemDriverPS* driverHelp_ = nullptr;
  // A new object starts at one reference. This matches CreatePluginObject's promise, so the
  // creator owns it without calling AddRef first.
  LONG refs_ = 1;
};

// A new plug-in object with one reference, or null when allocation fails.
IVXRKT5RenderCB* CreatePluginObject();

}  // namespace kv
