// The plug-in's replacements for the hooked graphics functions.
#pragma once

#include "platform/gdi.h"

namespace kv {

// Each takes the same parameters as the DDI function at its index in the hook table, because the
// core calls it through that table in place of its own function.
BOOL HookTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                 POINTL*, MIX);
BOOL HookStartPage(SURFOBJ*);
ULONG HookEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
BOOL HookStartDoc(SURFOBJ*, LPWSTR, DWORD);
BOOL HookEndDoc(SURFOBJ*, FLONG);
// The four blit hooks and the device support query are defined with the PNG image handling. The
// text, page, escape and document hooks above forward to their own handlers.
BOOL HookCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
BOOL HookBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                BRUSHOBJ*, POINTL*, ROP4);
BOOL HookStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                    RECTL*, RECTL*, POINTL*, ULONG);
BOOL HookStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                       RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
BOOL HookQueryDeviceSupport(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);

}  // namespace kv
