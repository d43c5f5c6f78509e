/*
 * Answers DrvEscape for the plug-in: it finds the job record through the surface's device, then
 * settles the escape-support query through DecideEscapeSupport. Next it looks the escape up in
 * kRules, checks the buffer pointers and sizes against that rule, and runs the rule's handler on
 * an EscapeCall. Escapes not in the table, and support queries the decider leaves open, go to the
 * core's hooked DrvEscape, or answer 0 when no hook is set. Handlers read and write fixed offsets
 * with memcpy and rely on the rule's minimum sizes having been checked first.
 */
#include "frame/private_escapes.h"

#include <cstring>

#include "decoration/text_capture.h"
#include "devmode/devmode_record.h"
#include "frame/escape_facilities.h"
#include "frame/escape_support.h"
#include "frame/hook_table.h"
#include "frame/per_job_record.h"
#include "jobstream/duplex_lists.h"
#include "jobstream/injection_dispatcher.h"
#include "jobstream/job_settings_record.h"
#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"

namespace kv {

// Holds one escape's arguments for a handler. `record` is a reference, so handlers change the
// job's record itself, not a copy of it.
struct EscapeCall {
  PDEVOBJ pdevobj;
  PerJobRecord& record;
  devmode::Record settings;
  ULONG inSize;
  BYTE* in;
  ULONG outSize;
  BYTE* out;
};

namespace {

// The jobFlags bit that SuppressOutput adds.
constexpr uint32_t kJobFlagNoSpoolerOutput = 0x20;

// Reads 4 bytes at any alignment in native byte order. The caller must have checked that offset +
// 4 lies within the input.
uint32_t In32(const BYTE* in, size_t offset) {
  uint32_t v;
  std::memcpy(&v, in + offset, 4);
  return v;
}
// Writes at any alignment. The caller must have checked that offset + 4 lies within the output.
void Out32(BYTE* out, size_t offset, int32_t v) {
  std::memcpy(out + offset, &v, 4);
}

ULONG JobSettings(EscapeCall& c) {
  ApplyFormList(c.pdevobj, c.record, c.settings);
  ApplyMediaList(c.pdevobj, c.record, c.settings);
  ApplyConstraintFormListFromEscape(c.pdevobj, c.record);
  FillJobSettingsRecord(c.pdevobj, c.record, c.out);
  return 1;
}

// Writes six values of 4 bytes, 24 bytes in all, which is why the rule requires kGeometryBlockSize
// of output.
ULONG Geometry(EscapeCall& c) {
  const PerJobRecord& r = c.record;
  const int32_t values[] = {r.printableWidth, r.printableHeight, r.marginX,
                            r.marginY,        r.physOffsetX,     r.physOffsetY};
  for (size_t i = 0; i < 6; ++i) Out32(c.out, i * 4, values[i]);
  return 1;
}

// The furthest read ends at 56 + 4 = 60 bytes, which is the rule's kManualDuplexStateMinSize. The
// dialog runs only when the input is exactly 64 bytes.
ULONG ManualDuplexState(EscapeCall& c) {
  c.settings.Set<"manualDuplex">(In32(c.in, 28));
  c.record.manualDuplexInfoA = In32(c.in, 52);
  c.record.simplexMultipage = In32(c.in, 56);
  if (c.inSize == kManualDuplexDialogInputSize)
    RunManualDuplexDialogFromEscape(c.pdevobj, c.record, c.in);
  CVXRenderCommon common;
  // Port kind and product class come from the record once its job facts are known; before that
  // they are asked of the printer and the device.
  InjectionContext ctx{
      c.pdevobj,
      c.record,
      c.settings,
      *c.pdevobj->pPublicDM,
      common,
      OutputRoutes(c.pdevobj, c.record.driverHelp),
      PagesPerSheetFor(c.settings.Get<"pagesPerSheetIndex">()),
      c.record.jobFactsKnown ? c.record.portKind : GetPortKind(c.pdevobj->hPrinter),
      c.record.jobFactsKnown ? c.record.productClass : GetProductClass(c.pdevobj)};
  // Either the rotated N-up definition or the plain N-up procedure is written, never both.
  if (NeedsFirstHalfRotate(ctx))
    WriteRotatedNupDefinition(ctx);
  else
    WriteNupProcedureFromEscape(ctx);
  return 1;
}

// Only an input of exactly the request's size is taken; any other changes nothing.
// The watermark's escapes: the page's request and the text capture (decoration/text_capture).
ULONG PageWatermarkRequest(EscapeCall& c) {
  return StorePageWatermarkRequest(c.record, c.inSize, c.in);
}
ULONG TextCaptureOn(EscapeCall& c) {
  return StartTextCapture(c.record);
}
ULONG TextCaptureOff(EscapeCall& c) {
  return EndTextCapture(c.pdevobj);
}

ULONG StoredJob(EscapeCall& c) {
  ApplyFormList(c.pdevobj, c.record, c.settings);
  ApplyMediaList(c.pdevobj, c.record, c.settings);
  // The orientation is taken from the public devmode before the stored-job record is filled.
  c.record.orientation = static_cast<uint16_t>(c.pdevobj->pPublicDM->dmOrientation);
  return FillStoredJobRecordFromEscape(c.pdevobj, c.record, c.inSize, c.in, c.out);
}

// The job's own output is suppressed: one copy, simplex, nothing to the spooler.
ULONG SuppressOutput(EscapeCall& c) {
  // The OR keeps every other job flag as it was.
  c.settings.Set<"jobFlags">(c.settings.Get<"jobFlags">() | kJobFlagNoSpoolerOutput);
  c.settings.Set<"copies">(1);
  c.settings.Set<"duplex">(1);
  c.pdevobj->pPublicDM->dmCopies = 1;
  return 1;
}

// The fields are escape, least input, least output, optional output and handler. The entries with
// zero minimums leave any size checks to their handlers.
constexpr EscapeRule kRules[] = {
    {3880, 0, kJobSettingsRecordSize, false, &JobSettings},
    {3881, 0, kGeometryBlockSize, false, &Geometry},
    {3882, kManualDuplexStateMinSize, 0, false, &ManualDuplexState},
    {3883, 0, 0, false, &PageWatermarkRequest},
    {3884, 0, 0, false, &TextCaptureOn},
    {3885, 0, 0, false, &TextCaptureOff},
    {3900, 0, kStoredJobRecordSize, true, &StoredJob},
    {3903, 0, 0, false, &SuppressOutput},
};

// Linear search that returns the first matching entry. Null sends the escape to the core.
const EscapeRule* RuleFor(ULONG escape) {
  for (const EscapeRule& rule : kRules)
    if (rule.escape == escape) return &rule;
  return nullptr;
}

}  // namespace

// A span over the same static table, so callers see exactly the rules AnswerEscape applies.
std::span<const EscapeRule> PrivateEscapeRules() {
  return kRules;
}

ULONG AnswerEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize,
                   PVOID out) {
  // With no surface there is no device to reach, so the answer is 0 and nothing is forwarded.
  if (!surface) return 0;
  const auto pdevobj = static_cast<PDEVOBJ>(surface->dhpdev);
  PerJobRecord* record = RecordOf(pdevobj);
  if (!record) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const auto core = reinterpret_cast<PFN_DrvEscape>(record->coreHooks[kHookEscape]);
  // Forwards with the caller's original arguments untouched.
  auto forward = [&] { return core ? core(surface, escape, inSize, in, outSize, out) : 0; };
  // The support query is settled before the table lookup, so it is never treated as a private
  // escape.
  if (escape == kQueryEscSupport) {
    switch (DecideEscapeSupport(pdevobj, *record, inSize, static_cast<const BYTE*>(in))) {
      case EscapeSupport::Supported:
        return 1;
      case EscapeSupport::NotSupported:
        return 0;
      case EscapeSupport::AskCore:
        return forward();
    }
  }
  const EscapeRule* rule = RuleFor(escape);
  if (!rule) return forward();
  // Every private escape needs both devmodes. Unknown escapes were already forwarded above, so
  // this check never applies to them.
  if (!record->privateDM || !pdevobj->pPublicDM) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // This comes before the size checks, so StoredJob with no output buffer answers 1 and writes
  // nothing.
  if (rule->outOptional && (outSize == 0 || !out)) return 1;
  // A size without a pointer answers 0; for example, inSize 8 with a null input.
  if ((inSize && !in) || (outSize && !out)) return 0;
  // For example, Geometry with an output of 20 bytes is below its 24-byte minimum, so it answers
  // 0.
  if (inSize < rule->inMin || outSize < rule->outMin) return 0;
  EscapeCall call{pdevobj,
                  *record,
                  SettingsOf(record),
                  inSize,
                  static_cast<BYTE*>(in),
                  outSize,
                  static_cast<BYTE*>(out)};
  return rule->handler(call);
}

}  // namespace kv
