// Until a hook has work of its own it hands the call to the core's function unchanged. A
// function the core did not supply is never called: the hook answers FALSE instead.
#include "frame/hooks.h"

#include "decoration/text_capture.h"
#include "frame/document_hooks.h"
#include "frame/per_job_record.h"
#include "frame/private_escapes.h"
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
  return CapturingTextOut(so, str, font, clip, extra, opaque, fore, back, org, mix);
}

// The document-level hooks and the escapes do their own work around the core's function.
BOOL HookStartPage(SURFOBJ* so) {
  return StartPageOfDocument(so);
}

ULONG HookEscape(SURFOBJ* so, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  return AnswerEscape(so, escape, inSize, in, outSize, out);
}

BOOL HookStartDoc(SURFOBJ* so, LPWSTR docName, DWORD jobId) {
  return StartDocument(so, docName, jobId);
}

BOOL HookEndDoc(SURFOBJ* so, FLONG flags) {
  return EndDocument(so, flags);
}

}  // namespace kv
