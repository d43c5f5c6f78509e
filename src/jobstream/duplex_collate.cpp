// The tumble, duplex and collation corrections written at the end of the document setup.
#include "jobstream/bounded_text.h"
#include "jobstream/duplex_fragments.h"
#include "jobstream/duplex_rules.h"
#include "jobstream/injection_context.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

namespace fr = fragments;

// Values of the public DEVMODE dmDuplex and dmOrientation fields used by the rules below.
constexpr short kSimplex = 1;
constexpr short kLongEdge = 2;
constexpr short kShortEdge = 3;
constexpr uint16_t kPortrait = 1;
constexpr uint16_t kLandscape = 2;
// Datatype value of the per-job record that duplex correction needs; any other datatype skips it.
constexpr uint32_t kRawSpooling = 2;

void WriteLine(const InjectionContext& ctx, std::string_view request) {
  Fragment text;
  text.Copy(request);
  ctx.routes.Spool(text);
  // The carriage return and line feed go out as separate spool writes after the request.
  ctx.routes.Spool(fr::kCr);
  ctx.routes.Spool(fr::kNewline);
}

}  // namespace

void WriteTumble(InjectionContext& ctx) {
  if (!ctx.pdevobj->pPublicDM) return;
  // The public duplex value chooses the tumble request. Simplex and any other value write nothing.
  switch (ctx.pdevobj->pPublicDM->dmDuplex) {
    case kLongEdge:
      WriteLine(ctx, fr::kTumbleLongEdge);
      break;
    case kShortEdge:
      WriteLine(ctx, fr::kTumbleShortEdge);
      break;
    default:
      break;
  }
}

void WriteDuplex(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  DEVMODEW* pub = ctx.pdevobj->pPublicDM;
  PerJobRecord& r = ctx.record;
  if (!s.bytes() || !pub) return;
  // Correction applies only to raw-spooled, duplexed jobs laid out one page per sheet.
  if (r.spoolDatatype != kRawSpooling || pub->dmDuplex == kSimplex ||
      EffectivePagesPerSheet(s, r, *pub) != 1)
    return;
  // The record takes the public orientation only while watermarkPageCount is 0; after that, the
  // orientation it already holds is used below. The settings always take the public value.
  if (r.watermarkPageCount == 0) r.orientation = static_cast<uint16_t>(pub->dmOrientation);
  s.Set<"orientation">(pub->dmOrientation);

  const uint32_t flip = s.Get<"flipPagesUp">();
  // dmDuplex is rewritten in the public DEVMODE itself, so later readers see the corrected value.
  // For example, flip 1 with a portrait page gives short edge. An orientation other than 1 or 2
  // keeps the incoming value.
  if (flip == 0 && r.orientation == kPortrait)
    pub->dmDuplex = kLongEdge;
  else if (flip == 0 && r.orientation == kLandscape)
    pub->dmDuplex = kShortEdge;
  else if (flip == 1 && r.orientation == kPortrait)
    pub->dmDuplex = kShortEdge;
  else if (flip == 1 && r.orientation == kLandscape)
    pub->dmDuplex = kLongEdge;

  switch (pub->dmDuplex) {
    case kSimplex:
      WriteLine(ctx, fr::kDuplexOff);
      break;
    case kLongEdge:
      WriteLine(ctx, fr::kDuplexLongEdge);
      break;
    case kShortEdge:
      WriteLine(ctx, fr::kDuplexShortEdge);
      break;
    default:
      break;
  }
}

void WriteCollate(InjectionContext& ctx) {
  const auto productClass = ReadFeature(ctx.pdevobj, u"ProductClass");
  // The request is written only for the two product classes named here; a missing ProductClass
  // feature writes nothing.
  if (!productClass || !(platform::EqualsIgnoreCase(*productClass, u"CanonMFD") ||
                         platform::EqualsIgnoreCase(*productClass, u"VXMFD")))
    return;
  // Collation is added only when the job has collation off and exactly one copy, and stapling is
  // set to something other than "None".
  if (ctx.publicDM.dmCollate != 0 || ctx.publicDM.dmCopies != 1) return;
  const auto staple = ReadFeature(ctx.pdevobj, u"CNStaple");
  if (staple && !platform::EqualsIgnoreCase(*staple, u"None")) WriteLine(ctx, fr::kCollateOn);
}

}  // namespace kv
