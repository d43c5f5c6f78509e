// What a printer's driver reports about the device.
#pragma once

#include "platform/devmode_public.h"
#include "platform/win_types.h"

inline constexpr WORD DC_PAPERS = 2;           // 16-bit paper size indices
inline constexpr WORD DC_PAPERNAMES = 16;      // names in slots of 64 UTF-16 units
inline constexpr WORD DC_MEDIATYPENAMES = 34;  // names in slots of 64 UTF-16 units
inline constexpr WORD DC_MEDIATYPES = 35;      // 32-bit media type indices
inline constexpr int kCapabilityNameChars = 64;

// Returns the number of entries; a null output only counts. A name of 64 units fills its
// slot without a terminator. -1 on failure with the last error set.
int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output,
                        const DEVMODEW* devMode);
