// The ten graphics functions the plug-in hooks, with their DDI indices, in the order that the
// per-job record keeps the core's own functions.
#pragma once

#include <cstddef>

#include "platform/gdi.h"

namespace kv {

using CoreFunction = void (*)();

inline constexpr size_t kHookCount = 10;

enum HookPosition : size_t {
  kHookTextOut = 0,
  kHookStartPage,
  kHookEscape,
  kHookStartDoc,
  kHookEndDoc,
  kHookCopyBits,
  kHookBitBlt,
  kHookStretchBlt,
  kHookStretchBltROP,
  kHookQueryDeviceSupport,
};

struct HookEntry {
  ULONG ddiIndex;
  CoreFunction replacement;
  const char* name;
};

// The table in position order; its DRVFN form is what EnableDriver hands to the core.
const HookEntry* HookTable();
const DRVFN* HookTableForCore();

}  // namespace kv
