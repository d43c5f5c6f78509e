// Lowers the resolution of jobs on very large pages so the longer side stays within 32767
// device pixels.
#pragma once

#include "platform/devmode_public.h"
#include "platform/win_types.h"

namespace kv::devmode {

// The resolution whose longer side of a W x L page (tenths of a millimetre) fits, halving
// from `dpi` while above 150.
SHORT LimitedResolution(SHORT width, SHORT length, SHORT dpi);

// The page size of the public DEVMODE in tenths of a millimetre, through the queue's forms.
// False only when the forms cannot be enumerated.
bool LookUpPageSize(HANDLE printer, const DEVMODEW& pub, const BYTE* in, SHORT* width,
                    SHORT* length);

// Applies the limit to both public DEVMODEs when the input record asks for it.
void ApplyResolutionLimit(HANDLE printer, const BYTE* in, DEVMODEW* pubIn, DEVMODEW* pubOut);

}  // namespace kv::devmode
