/*
 * Keeps the ten hooked graphics functions in one constant table in position order, each with its
 * DDI index, replacement and name. The DRVFN array handed to the core is derived from that table
 * once, on first call, as a function-local static.
 */
#include "frame/hook_table.h"

#include "frame/hooks.h"

namespace kv {

namespace {

template <typename F>
CoreFunction AsEntry(F f) {
  // Casts each hook, whatever its signature, to one common function-pointer type so that a single
  // table can hold them all.
  return reinterpret_cast<CoreFunction>(f);
}

const HookEntry kHooks[kHookCount] = {
    {INDEX_DrvTextOut, AsEntry(&HookTextOut), "DrvTextOut"},
    {INDEX_DrvStartPage, AsEntry(&HookStartPage), "DrvStartPage"},
    {INDEX_DrvEscape, AsEntry(&HookEscape), "DrvEscape"},
    {INDEX_DrvStartDoc, AsEntry(&HookStartDoc), "DrvStartDoc"},
    {INDEX_DrvEndDoc, AsEntry(&HookEndDoc), "DrvEndDoc"},
    {INDEX_DrvCopyBits, AsEntry(&HookCopyBits), "DrvCopyBits"},
    {INDEX_DrvBitBlt, AsEntry(&HookBitBlt), "DrvBitBlt"},
    {INDEX_DrvStretchBlt, AsEntry(&HookStretchBlt), "DrvStretchBlt"},
    {INDEX_DrvStretchBltROP, AsEntry(&HookStretchBltROP), "DrvStretchBltROP"},
    {INDEX_DrvQueryDeviceSupport, AsEntry(&HookQueryDeviceSupport), "DrvQueryDeviceSupport"},
};

struct CoreTable {
  DRVFN entries[kHookCount];
  CoreTable() {
    for (size_t i = 0; i < kHookCount; ++i)
      entries[i] = {kHooks[i].ddiIndex, kHooks[i].replacement};
  }
};

}  // namespace

const HookEntry* HookTable() {
  return kHooks;
}

const DRVFN* HookTableForCore() {
  static const CoreTable table;
  return table.entries;
}

}  // namespace kv
