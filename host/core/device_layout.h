// The device the core sets up from the job's DEVMODE: what the engine is told (paper,
// resolution, the queue's margins) and the PostScript geometry that follows from it.
#pragma once

#include "host/core/core_document.h"
#include "platform/devmode_public.h"
#include "platform/gdi.h"
#include "platform/win_types.h"

namespace host {

struct Layout {
  PageGeometry page;
  int fontPixels = 0;
  LONG printableWidth = 0, printableHeight = 0;  // device pixels
};

// The sheet in tenths of a millimetre: the paper code's size, else the DEVMODE's own.
void PaperTenths(const DEVMODEW& dm, int* widthTenth, int* lengthTenth);

// The job's paper, resolution and the queue's margins as the engine is told them.
void BuildDeviceInfo(const DEVMODEW& dm, GDIINFO* gdi, DEVINFO* devInfo);

// The PostScript geometry from what the engine was finally told (the plug-in may adjust it).
Layout LayoutFrom(const DEVMODEW& dm, const GDIINFO& gdi);

}  // namespace host
