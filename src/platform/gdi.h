// Graphics engine records the plug-in reads or hooks: surfaces, text and brush objects,
// device capabilities, and the DDI function tables exchanged at enable time.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

using HSURF = void*;
using DHSURF = void*;
using DHPDEV = void*;
using HDEV = void*;
using HBITMAP = void*;
using HPALETTE = void*;
using MIX = ULONG;
using ROP4 = ULONG;

struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// Values of SURFOBJ::iBitmapFormat. BMF_JPEG and BMF_PNG mark a source surface that carries
// compressed image bytes instead of pixels. The engine passes such a surface only to a device that
// sets GCAPS2_JPEGSRC or GCAPS2_PNGSRC.
inline constexpr ULONG BMF_24BPP = 4;
inline constexpr ULONG BMF_JPEG = 9;
inline constexpr ULONG BMF_PNG = 10;
// A bit of SURFOBJ::fjBitmap, not a value of iBitmapFormat, so it is tested with a mask. When it
// is clear, pvScan0 is the bottom row and lDelta is negative.
inline constexpr ULONG BMF_TOPDOWN = 0x0001;

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  void* pgp;
  LPWSTR pwszOrg;
};
// A bit of STROBJ::flAccel. When it is set, the string was drawn from glyph indices, so the units
// in pwszOrg are indices rather than characters.
inline constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;

// iSolidColor holds the colour of a solid brush. For a pattern brush it holds all ones
// (0xFFFFFFFF), and the pattern must be realised through pvRbrush.
struct BRUSHOBJ {
  ULONG iSolidColor;
  PVOID pvRbrush;
  FLONG flColorType;
};

// The font of a text call, as the engine realised it.
struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZEL sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
};
// Bits of FONTOBJ::flFontType. They are set when the engine emboldens or slants a face that has no
// real bold or italic of its own.
inline constexpr FLONG FO_SIM_BOLD = 0x00002000;
inline constexpr FLONG FO_SIM_ITALIC = 0x00004000;

// These types are incomplete here, so code that sees only this header can hold and pass pointers
// to them but cannot read their members.
struct CLIPOBJ;
struct XLATEOBJ;
struct XFORMOBJ;
struct COLORADJUSTMENT;

// Device capabilities reported to the engine at enable time; only the members the plug-in
// reads or adjusts are named, in the engine's order.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  // ptlPhysOffset is the unprintable margin at the top left, and szlPhysSize is the whole sheet,
  // both in device pixels. The printable area is ulHorzRes by ulVertRes inside that sheet.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
};

struct DEVINFO {
  FLONG flGraphicsCaps;
  // The array's size keeps cFonts and every later member at the offsets the engine writes them to.
  BYTE fontRecords[3 * 92];  // default, variable and fixed font descriptions; not read
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};

// GCAPS_ flags belong in flGraphicsCaps and GCAPS2_ flags in flGraphicsCaps2. The bit values
// overlap, so a flag set in the wrong word means something else.
inline constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
inline constexpr FLONG GCAPS2_JPEGSRC = 0x00000001;
inline constexpr FLONG GCAPS2_PNGSRC = 0x00000008;

struct DRVFN {
  ULONG iFunc;
  void (*pfn)();
};
// The 4-byte index is padded to 8 bytes before the 8-byte pointer. This assertion therefore holds
// only in a 64-bit build.
static_assert(sizeof(DRVFN) == 16);

// c counts the DRVFN entries that pdrvfn points to. A lookup walks those c entries, matching
// iFunc.
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};
static_assert(sizeof(DRVENABLEDATA) == 16);
// Offset 8 means the two ULONGs together fill the first 8 bytes, with no padding before the
// pointer.
static_assert(offsetof(DRVENABLEDATA, pdrvfn) == 8);

// DDI function indices of the hooked calls.
inline constexpr ULONG INDEX_DrvBitBlt = 18;
// Engine-fixed values of DRVFN::iFunc. A hook finds the core's function by searching the table for
// the matching index.
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
inline constexpr ULONG INDEX_DrvStretchBltROP = 69;
inline constexpr ULONG INDEX_DrvQueryDeviceSupport = 76;

using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, LPWSTR, DWORD);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                               POINTL*, BRUSHOBJ*, POINTL*, ROP4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG,
                                      BRUSHOBJ*, DWORD);
using PFN_DrvQueryDeviceSupport = BOOL (*)(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, ULONG, ULONG, PVOID,
                                           ULONG, PVOID);
