// The PJL header's fixed-form lines: universal exit, job name and character set, manual
// duplex, colour mode, binding edge, media width sensor and multipage.
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/dispatcher_fragments.h"
#include "jobstream/pjl_fragments.h"
#include "jobstream/pjl_line.h"
#include "jobstream/pjl_text.h"
#include "jobstream/stream_writers.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

constexpr uint32_t kColorModeCapability = 2;
constexpr size_t kGrayscaleWord = 14;
constexpr short kPortrait = 1;
constexpr short kMediaWidthLimit = 2159;  // 8.5 inches in tenths of a millimetre

}  // namespace

void WritePjlJobHeaderStart(InjectionContext& ctx) {
  ctx.routes.Command(pjl::kUniversalExit);
}

void WritePjlJobNameLine(InjectionContext& ctx) {
  PerJobRecord& r = ctx.record;
  const std::u16string_view encoding = PjlEncodingName(r.pjlEncoding);
  // The sanitised name stays in the record for the later lines that name the job.
  if (SanitizePjlText(r.documentName, std::size(r.documentName), encoding) &&
      r.documentName[0] == 0) {
    constexpr std::u16string_view kUnknown = u"Unknown";
    kUnknown.copy(r.documentName, kUnknown.size());
    r.documentName[kUnknown.size()] = 0;
  }
  // At most 255 code units of the name are converted, and the line is sent only when it fits the
  // fragment.
  const std::string name = platform::Utf8(
      std::u16string_view(r.documentName, platform::BoundedLength(r.documentName, 255)));
  Fragment line;
  if (PjlLines().Text(pjl::kJobName).Value(name).Text("\"\n").AppendTo(line))
    ctx.routes.JobData(line);
}

void WritePjlStringCodeSet(InjectionContext& ctx) {
  ctx.routes.JobData(pjl::kStringCodeSetUtf8);
}

void WritePjlManualDuplex(InjectionContext& ctx) {
  ctx.routes.JobData(pjl::kManualDuplexOn);
}

void WritePjlColorMode(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  // The line is written only when colorCapability equals kColorModeCapability and word
  // kGrayscaleWord of qualityOptions is 1. VxMfd products then get COLORMODE=BW, and all others
  // get the two-line grayscale form.
  if (s.Get<"colorCapability">() != kColorModeCapability ||
      s.Get<"qualityOptions">(kGrayscaleWord) != 1)
    return;
  ctx.routes.Command(ctx.productClass == ProductClass::VxMfd ? pjl::kColorModeBw
                                                             : pjl::kGrayscaleComposite);
}

void WritePjlBinding(InjectionContext& ctx) {
  const auto punch = ReadFeature(ctx.pdevobj, u"JCLSHPunching");
  const auto staple = ReadFeature(ctx.pdevobj, u"JCLSHStaple");
  // With neither feature readable, no binding line is written.
  if (!punch && !staple) return;
  const std::u16string_view p = punch ? std::u16string_view(*punch) : std::u16string_view();
  const std::u16string_view t = staple ? std::u16string_view(*staple) : std::u16string_view();
  const bool twoOrSixUp = ctx.pagesPerSheet == 2 || ctx.pagesPerSheet == 6;
  if (twoOrSixUp && platform::EqualsIgnoreCase(p, fragments::kNone) &&
      OptionIsAnyOf(t, pjl::kTurnedLeftStapleOptions)) {
    ctx.routes.Spool(pjl::kBindingRightEdge);
    return;
  }
  // Otherwise a right-edge punch or staple is needed. Any N-up count other than two or six gives
  // the right edge; two or six up give the short edge in portrait and the long edge in any other
  // orientation.
  if (!OptionIsAnyOf(p, pjl::kRightPunchOptions) && !OptionIsAnyOf(t, pjl::kRightStapleOptions))
    return;
  if (!twoOrSixUp)
    ctx.routes.Spool(pjl::kBindingRightEdge);
  else if (ctx.settings.Get<"orientation">() == kPortrait)
    ctx.routes.Spool(pjl::kBindingShortEdge);
  else
    ctx.routes.Spool(pjl::kBindingLongEdge);
}

void WritePjlMediaWidthSensor(InjectionContext& ctx) {
  const auto option = ReadFeature(ctx.pdevobj, u"VXMediaWidthSensor");
  if (!option) return;
  // The sensor is on only when the option is "True" in any case and the paper is wider than the
  // limit: a width of 2160 turns it on, and 2159 leaves it off.
  const bool on =
      platform::EqualsIgnoreCase(*option, u"True") && ctx.publicDM.dmPaperWidth > kMediaWidthLimit;
  ctx.routes.JobData(on ? pjl::kMediaWidthSensorOn : pjl::kMediaWidthSensorOff);
}

void WritePjlMultiPage(InjectionContext& ctx) {
  ctx.routes.JobData(ctx.record.manualDuplexInfoA ? pjl::kMultiPageTrue : pjl::kMultiPageFalse);
}

}  // namespace kv
