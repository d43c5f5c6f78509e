/*
 * Turns a job's DEVMODE into the GDIINFO the engine receives, and turns the GDIINFO finally in
 * effect into the PostScript page layout. BuildDeviceInfo and LayoutFrom both take the sheet size
 * from PaperTenths, so the two agree on the paper. Margins come from the simulated spooler's form
 * that has the DEVMODE's form name, read under the machine lock.
 */
#include "host/core/device_layout.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "host/describe/job_description.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

void PaperTenths(const DEVMODEW& dm, int* widthTenth, int* lengthTenth) {
  // When the paper code is not one PaperSizeFor resolves, the DEVMODE's own width and length are
  // used as they are.
  if (!PaperSizeFor(dm.dmPaperSize, widthTenth, lengthTenth, nullptr)) {
    *widthTenth = dm.dmPaperWidth;
    *lengthTenth = dm.dmPaperLength;
  }
}

void BuildDeviceInfo(const DEVMODEW& dm, GDIINFO* gdi, DEVINFO* devInfo) {
  const int resX = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : 600;
  const int resY = dm.dmYResolution > 0 ? dm.dmYResolution : resX;
  int widthTenth = 0, lengthTenth = 0;
  PaperTenths(dm, &widthTenth, &lengthTenth);
  // Margins of the queue's form of that name when the spooler has one, else a sixth of an inch.
  double left = 25.4 / 6, top = left, right = left, bottom = left;  // millimetres
  {
    auto guard = sim::machine().lock();
    const std::u16string_view form(dm.dmFormName,
                                   platform::BoundedLength(dm.dmFormName, CCHFORMNAME));
    for (const auto& f : sim::machine().Spooler().forms) {
      if (f.name != form) continue;
      // A form with an empty imageable area or no width keeps the sixth-of-an-inch defaults; form
      // values are in thousandths of a millimetre, hence the division by 1000.
      if (f.imageableArea.right <= f.imageableArea.left || f.size.cx <= 0) break;
      left = f.imageableArea.left / 1000.0;
      top = f.imageableArea.top / 1000.0;
      right = (f.size.cx - f.imageableArea.right) / 1000.0;
      bottom = (f.size.cy - f.imageableArea.bottom) / 1000.0;
      break;
    }
  }
  double pageW = widthTenth / 10.0, pageH = lengthTenth / 10.0;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
    // The page as drawn runs up the sheet: its left is the sheet's bottom, its top the left.
    std::swap(pageW, pageH);
    const double l = bottom, t = left, r = top, b = right;
    left = l, top = t, right = r, bottom = b;
  }
  const auto px = [](double mm, int res) {
    // Millimetres to device pixels, rounded: 210 mm at 600 dpi is 4961, and the default 4.23 mm
    // margin is 100.
    return static_cast<LONG>(std::lround(mm * res / 25.4));
  };
  *gdi = GDIINFO{};
  gdi->ulVersion = 0x5000;
  gdi->ulTechnology = 2;  // raster printer
  gdi->szlPhysSize = {px(pageW, resX), px(pageH, resY)};
  gdi->ptlPhysOffset = {px(left, resX), px(top, resY)};
  // Printable pixels are the page less both margins; the millimetre sizes below are truncated.
  gdi->ulHorzRes = static_cast<ULONG>(gdi->szlPhysSize.cx - px(left + right, resX));
  gdi->ulVertRes = static_cast<ULONG>(gdi->szlPhysSize.cy - px(top + bottom, resY));
  gdi->ulHorzSize = static_cast<ULONG>(pageW - left - right);
  gdi->ulVertSize = static_cast<ULONG>(pageH - top - bottom);
  const bool colour = dm.dmColor == DMCOLOR_COLOR;
  gdi->cBitsPixel = colour ? 24 : 1;
  gdi->cPlanes = 1;
  gdi->ulNumColors = colour ? 256 : 2;
  gdi->ulLogPixelsX = static_cast<ULONG>(resX);
  gdi->ulLogPixelsY = static_cast<ULONG>(resY);
  gdi->ulAspectX = static_cast<ULONG>(resX);
  gdi->ulAspectY = static_cast<ULONG>(resY);
  gdi->ulAspectXY = static_cast<ULONG>(std::lround(std::hypot(resX, resY)));
  gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = colour ? 8 : 0;
  *devInfo = DEVINFO{};
  devInfo->flGraphicsCaps = 0;
  devInfo->flGraphicsCaps2 = 0;
}

Layout LayoutFrom(const DEVMODEW& dm, const GDIINFO& gdi) {
  Layout l;
  int widthTenth = 0, lengthTenth = 0;
  PaperTenths(dm, &widthTenth, &lengthTenth);
  // Tenths of a millimetre to points: a width of 2100 gives 2100 × 72 / 254 ≈ 595.3.
  l.page.paperWidthPt = widthTenth * 72.0 / 254.0;
  l.page.paperHeightPt = lengthTenth * 72.0 / 254.0;
  // A zero resolution falls back to 600.
  l.page.resolutionX = gdi.ulLogPixelsX ? static_cast<int>(gdi.ulLogPixelsX) : 600;
  l.page.resolutionY = gdi.ulLogPixelsY ? static_cast<int>(gdi.ulLogPixelsY) : 600;
  l.page.offsetX = gdi.ptlPhysOffset.x;
  l.page.offsetY = gdi.ptlPhysOffset.y;
  l.page.landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
  l.printableWidth = static_cast<LONG>(gdi.ulHorzRes);
  l.printableHeight = static_cast<LONG>(gdi.ulVertRes);
  // Integer arithmetic truncates: 600 dpi gives 6600 / 72 = 91 pixels.
  l.fontPixels = l.page.resolutionY * 11 / 72;  // 11 point
  return l;
}

}  // namespace host
