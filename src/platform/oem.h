// The PostScript driver core's plug-in contract: the device object, the DevMode request block,
// the core's service interface and the plug-in interfaces, with their slot orders.
#pragma once

#include <cstddef>

#include "platform/com.h"
#include "platform/devmode_public.h"
#include "platform/gdi.h"

// Declared ahead so that DRVPROCS can take a PDEVOBJ before DEVOBJ itself is defined.
struct DEVOBJ;
using PDEVOBJ = DEVOBJ*;
using PDEVOEM = void*;

// The core's procedure table; the plug-in uses only its first member.
struct DRVPROCS {
  DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID buffer, DWORD size);
};

struct DEVOBJ {
  DWORD dwSize;
  // pdevOEM is the plug-in's own per-device state, the value EnablePDEV hands back through its out
  // parameter. pOEMDM is the plug-in's private DevMode part.
  PDEVOEM pdevOEM;
  HANDLE hEngine;
  HANDLE hPrinter;
  HANDLE hOEM;
  PDEVMODEW pPublicDM;
  PVOID pOEMDM;
  DRVPROCS* pDrvProcs;
};

struct OEMDMPARAM {
  DWORD cbSize;
  PVOID pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  PDEVMODEW pPublicDMIn;
  PDEVMODEW pPublicDMOut;
  PVOID pOEMDMIn;
  PVOID pOEMDMOut;
  DWORD cbBufSize;
};
using POEMDMPARAM = OEMDMPARAM*;
// With 64-bit pointers, cbSize takes 4 bytes plus 4 of padding, so pdriverobj sits at 8 and
// hPrinter at 16. Each later pointer adds 8, putting pOEMDMOut at 56 and cbBufSize at 64. The last
// 4 bytes round the size up to 72.
static_assert(sizeof(OEMDMPARAM) == 72);
static_assert(offsetof(OEMDMPARAM, hPrinter) == 16);
static_assert(offsetof(OEMDMPARAM, pOEMDMOut) == 56);
static_assert(offsetof(OEMDMPARAM, cbBufSize) == 64);

// GetInfo modes
inline constexpr DWORD OEMGI_GETSIGNATURE = 1;
inline constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
inline constexpr DWORD OEMGI_GETVERSION = 3;
inline constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;
inline constexpr DWORD OEMGI_GETREQUESTEDHELPERINTERFACES = 5;

// DevMode requests
inline constexpr DWORD OEMDM_SIZE = 1;
inline constexpr DWORD OEMDM_DEFAULT = 2;
inline constexpr DWORD OEMDM_CONVERT = 3;
inline constexpr DWORD OEMDM_VALIDATE = 4;

inline constexpr DWORD PRINTER_OEMINTF_VERSION = 0x00010000;

// PostScript injection points
inline constexpr DWORD PSINJECT_BEGINSTREAM = 1;
inline constexpr DWORD PSINJECT_PSADOBE = 2;
inline constexpr DWORD PSINJECT_COMMENTS = 11;
inline constexpr DWORD PSINJECT_BEGINSETUP = 16;
inline constexpr DWORD PSINJECT_ENDSETUP = 17;
inline constexpr DWORD PSINJECT_TRAILER = 18;
inline constexpr DWORD PSINJECT_EOF = 19;
inline constexpr DWORD PSINJECT_BEGINPAGESETUP = 101;
inline constexpr DWORD PSINJECT_ENDPAGESETUP = 102;
inline constexpr DWORD PSINJECT_SHOWPAGE = 105;

// Predefined core setting: TrueType download format (a 4-byte integer).
inline constexpr ULONG_PTR CORE_SETTING_TTDOWNLOAD_FORMAT = 3;

// Identities that QueryInterface compares against; they must match the core's exactly.
inline constexpr IID IID_IPrintOemDriverPS = {
    0xD90060C7, 0x8E1A, 0x11D1, {0x88, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
inline constexpr IID IID_IPrintOemPS = {
    0x688342B5, 0x8E1A, 0x11D1, {0x88, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
inline constexpr IID IID_IPrintOemPS2 = {
    0xBECF7F34, 0x51B3, 0x46C9, {0x8A, 0x1C, 0x18, 0x67, 0x9B, 0xD2, 0x1F, 0x36}};

// The core's service interface.
struct IPrintOemDriverPS : IUnknown {
  // The usual size protocol applies: needed reports the bytes required when output is missing or
  // too short.
  virtual HRESULT DrvGetDriverSetting(PVOID pdriverobj, PCSTR feature, PVOID output, DWORD size,
                                      PDWORD needed, PDWORD optionsReturned) = 0;
  virtual HRESULT DrvWriteSPBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) = 0;
};

struct IPrintOemCommon : IUnknown {
  virtual HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) = 0;
  virtual HRESULT DevMode(DWORD mode, POEMDMPARAM param) = 0;
};

// Vtable slots follow declaration order: IUnknown's three, then GetInfo and DevMode, then these.
// The core calls by slot, so reordering or inserting a method breaks every later call.
struct IPrintOemEngine : IPrintOemCommon {
  virtual HRESULT EnableDriver(DWORD driverVersion, DWORD size, DRVENABLEDATA* ded) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount,
                             HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                             ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* coreTable,
                             PDEVOEM* out) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
  virtual HRESULT ResetPDEV(PDEVOBJ oldDevobj, PDEVOBJ newDevobj) = 0;
};

struct IPrintOemPS : IPrintOemEngine {
  virtual HRESULT PublishDriverInterface(IUnknown* driverInterface) = 0;
  virtual HRESULT Command(PDEVOBJ pdevobj, DWORD index, PVOID data, DWORD size, DWORD* result) = 0;
};

// This interface appends two slots after Command. A core asks for IID_IPrintOemPS2 only when it
// will use them.
struct IPrintOemPS2 : IPrintOemPS {
  virtual HRESULT WritePrinter(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written) = 0;
  virtual HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, PVOID buffer, DWORD size,
                                    BOOL* adjusted) = 0;
};

// Values of GetPDEVAdjustment's adjustType. The call sets *adjusted when it changed the buffer.
inline constexpr DWORD PDEV_ADJUST_PAPER_MARGIN_TYPE = 1;
inline constexpr DWORD PDEV_HOSTFONT_ENABLED_TYPE = 2;
inline constexpr DWORD PDEV_USE_TRUE_COLOR_TYPE = 3;
