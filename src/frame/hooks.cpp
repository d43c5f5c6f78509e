// Until a hook has work of its own it hands the call to the core's function unchanged. A
// function the core did not supply is never called: the hook answers FALSE instead.
#include "frame/hooks.h"

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

namespace {

// The core's function at a hook position for the surface's device, or null.
template <typename Fn>
Fn CoreFunctionFor(SURFOBJ* surface, size_t position) {
  if (!surface || !surface->dhpdev) return nullptr;
  PerJobRecord* record = RecordOf(static_cast<PDEVOBJ>(surface->dhpdev));
  if (!record) return nullptr;
  return reinterpret_cast<Fn>(record->coreHooks[position]);
}

}  // namespace

BOOL HookTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                 RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* org, MIX mix) {
  auto core = CoreFunctionFor<PFN_DrvTextOut>(so, kHookTextOut);
  return core ? core(so, str, font, clip, extra, opaque, fore, back, org, mix) : FALSE;
}

BOOL HookStartPage(SURFOBJ* so) {
  auto core = CoreFunctionFor<PFN_DrvStartPage>(so, kHookStartPage);
  return core ? core(so) : FALSE;
}

ULONG HookEscape(SURFOBJ* so, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  auto core = CoreFunctionFor<PFN_DrvEscape>(so, kHookEscape);
  return core ? core(so, escape, inSize, in, outSize, out) : 0;
}

BOOL HookStartDoc(SURFOBJ* so, LPWSTR docName, DWORD jobId) {
  auto core = CoreFunctionFor<PFN_DrvStartDoc>(so, kHookStartDoc);
  return core ? core(so, docName, jobId) : FALSE;
}

BOOL HookEndDoc(SURFOBJ* so, FLONG flags) {
  auto core = CoreFunctionFor<PFN_DrvEndDoc>(so, kHookEndDoc);
  return core ? core(so, flags) : FALSE;
}

}  // namespace kv
