// A minimal plug-in for the reference core's own tests: it enables every job, marks each
// injection point in the stream (route A/B, and route C at the end of the setup), hooks only
// DrvStartPage (handing it on to the core) and sends the job's output to the spooler. It lets
// the core's sequence be checked apart from the real plug-in.
#include <cstdio>
#include <cstring>

#include "platform/last_error.h"
#include "platform/oem.h"
#include "platform/spooler.h"

namespace {

// This is the only class id DllGetClassObject accepts; any other id gets
// CLASS_E_CLASSNOTAVAILABLE.
const CLSID kClass = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// The core's own DrvStartPage, captured in EnablePDEV. It stays null until then, and in that case
// FakeStartPage returns FALSE.
PFN_DrvStartPage g_coreStartPage = nullptr;

BOOL FakeStartPage(SURFOBJ* so) {
  return g_coreStartPage ? g_coreStartPage(so) : FALSE;
}

// The single-entry hook table that EnableDriver hands to the core; the cast fits the table's
// generic function pointer type.
DRVFN g_hooks[] = {{INDEX_DrvStartPage, reinterpret_cast<void (*)()>(&FakeStartPage)}};

class FakePlugin final : public IPrintOemPS2 {
 public:
  // Answers for IUnknown and both PS plug-in interfaces with this same object and adds a
  // reference; for anything else it clears the out pointer.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(*riid, IID_IUnknown) || IsEqualGUID(*riid, IID_IPrintOemPS2) ||
        IsEqualGUID(*riid, IID_IPrintOemPS)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  // The last release also drops the helper obtained in PublishDriverInterface before deleting the
  // object.
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) {
      if (help_) help_->Release();
      delete this;
    }
    return n;
  }
  // Reports 4 as the needed size even when the buffer is missing or too small, so a caller can ask
  // first and then call again.
  HRESULT GetInfo(DWORD, PVOID buffer, DWORD size, PDWORD needed) override {
    if (needed) *needed = 4;
    if (!buffer || size < 4) return E_FAIL;
    const DWORD value = 0x46414B45;  // "FAKE"
    std::memcpy(buffer, &value, 4);
    return S_OK;
  }
  // Defaults are a section of zeros with a mark: the core only has to carry it.
  HRESULT DevMode(DWORD mode, POEMDMPARAM p) override {
    if (!p || !p->pOEMDMOut || p->cbBufSize < 4) return E_FAIL;
    // A validation keeps what it is given.
    if (mode == OEMDM_VALIDATE && p->pOEMDMIn) {
      // Copies the whole buffer size from input to output; memmove still works if the two are the
      // same buffer.
      std::memmove(p->pOEMDMOut, p->pOEMDMIn, p->cbBufSize);
      return S_OK;
    }
    if (mode != OEMDM_DEFAULT) return E_FAIL;
    // A default request gets the buffer zeroed with the mark at its start, which is why cbBufSize
    // must be at least 4.
    std::memset(p->pOEMDMOut, 0, p->cbBufSize);
    std::memcpy(p->pOEMDMOut, "FAKE", 4);
    return S_OK;
  }
  HRESULT EnableDriver(DWORD, DWORD, DRVENABLEDATA* ded) override {
    ded->iDriverVersion = PRINTER_OEMINTF_VERSION;
    ded->c = 1;
    ded->pdrvfn = g_hooks;
    return S_OK;
  }
  HRESULT DisableDriver() override { return S_OK; }
  HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR, ULONG, HSURF*, ULONG, GDIINFO*, ULONG, DEVINFO*,
                     DRVENABLEDATA* core, PDEVOEM* out) override {
    // Command writes through the helper, so a PDEV is refused until PublishDriverInterface has
    // supplied it.
    if (!pdevobj || !pdevobj->pOEMDM || !help_) {
      SetLastError(ERROR_INVALID_DATA);
      return E_FAIL;
    }
    // Scans the core's function table for its DrvStartPage, so FakeStartPage can forward to it.
    for (ULONG i = 0; i < core->c; ++i)
      if (core->pdrvfn[i].iFunc == INDEX_DrvStartPage)
        g_coreStartPage = reinterpret_cast<PFN_DrvStartPage>(core->pdrvfn[i].pfn);
    *out = this;
    pdevobj->pdevOEM = this;
    return S_OK;
  }
  HRESULT DisablePDEV(PDEVOBJ pdevobj) override {
    pdevobj->pdevOEM = nullptr;
    return S_OK;
  }
  HRESULT ResetPDEV(PDEVOBJ, PDEVOBJ) override { return S_OK; }
  HRESULT PublishDriverInterface(IUnknown* unknown) override {
    // Only the first publication is kept; later calls succeed without querying again.
    if (help_) return S_OK;
    void* found = nullptr;
    if (FAILED(unknown->QueryInterface(&IID_IPrintOemDriverPS, &found))) return E_FAIL;
    help_ = static_cast<IPrintOemDriverPS*>(found);
    return S_OK;
  }
  HRESULT Command(PDEVOBJ pdevobj, DWORD index, PVOID, DWORD, DWORD* result) override {
    char text[64];
    const int n =
        std::snprintf(text, sizeof text, "%% fake %lu\r\n", static_cast<unsigned long>(index));
    DWORD written = 0;
    help_->DrvWriteSPBuf(pdevobj, text, static_cast<DWORD>(n), &written);
    // Only at the end of the setup is the frame line written straight to the spool buffer, after
    // the comment line.
    if (index == PSINJECT_ENDSETUP) {
      static const char kFrame[] = "/framenup F d\r\n";
      // Subtracting 1 from sizeof leaves out the string's terminating zero.
      pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<char*>(kFrame), sizeof kFrame - 1);
    }
    if (result) *result = 0;
    return S_OK;
  }
  HRESULT WritePrinter(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written) override {
    // A null or empty write is reported as fully written without reaching the printer.
    if (!buffer || size == 0) {
      if (written) *written = size;
      return S_OK;
    }
    return ::WritePrinter(pdevobj->hPrinter, buffer, size, written) ? S_OK : E_FAIL;
  }
  HRESULT GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL*) override { return S_FALSE; }

 private:
  ULONG refs_ = 1;
  IPrintOemDriverPS* help_ = nullptr;
};

class FakeFactory final : public IClassFactory {
 public:
  // The factory is a static object, so its reference counting does nothing, and every interface
  // request returns the factory itself.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    auto* plugin = new FakePlugin;
    // The new plug-in starts with one reference. QueryInterface adds one for the caller and the
    // Release drops the creator's, so a failed query deletes it.
    const HRESULT hr = plugin->QueryInterface(riid, ppv);
    plugin->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
  static FakeFactory factory;
  if (!IsEqualGUID(*clsid, kClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return S_OK;
}
