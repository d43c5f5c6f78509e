// Every injection point's steps, in the order their bytes reach the stream.
#include "jobstream/injection_dispatcher.h"

#include <optional>
#include <string>

#include "decoration/port_kind.h"
#include "jobstream/dispatcher_fragments.h"
#include "jobstream/injection_context.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace kv {

namespace {

namespace fr = fragments;

// outputMode 2 skips the PJL header, the finishing details and the watermark. processingMode 3 is
// the only mode that announces separator pages. Orientation values follow the devmode's 1 for
// portrait and 2 for landscape.
constexpr uint32_t kOutputModeNoHeader = 2;
constexpr uint32_t kProcessingPlain = 3;
constexpr short kPortrait = 1;
constexpr short kLandscape = 2;

// EndSetup and EndPageSetup both ask this, so the separator setup command and the per-page command
// come under the same conditions.
bool SeparatorsWanted(const InjectionContext& ctx) {
  const auto& s = ctx.settings;
  return s.Get<"processingMode">() == kProcessingPlain && ctx.portKind != kFilePort &&
         ctx.pagesPerSheet != 1 && s.Get<"booklet">() == 0 && s.Get<"separatorPage">() != 0;
}

// A missing feature's option counts as empty.
std::u16string_view OptionOrEmpty(const std::optional<std::u16string>& option) {
  return option ? std::u16string_view(*option) : std::u16string_view();
}

void ToggleFlag(const devmode::Record& s) {
  // 1 becomes 0, and any other stored value, 0 or otherwise, becomes 1.
  s.Set<"pageOrderFlip">(s.Get<"pageOrderFlip">() == 1 ? 0 : 1);
}

// Pages bound on the right run in the other order on the sheet.
void ApplyBindingSideRule(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  // The feature names depend on the product class and the PDL. When none of the three features
  // exists, the page order is left alone.
  const auto& names = fr::FinishingFeaturesFor(ctx.productClass, s.Get<"pdlType">());
  const auto staple = ReadFeature(ctx.pdevobj, names.staple);
  const auto punch = ReadFeature(ctx.pdevobj, names.punch);
  const auto fold = ReadFeature(ctx.pdevobj, names.fold);
  if (!staple && !punch && !fold) return;

  const uint32_t nup = s.Get<"pagesPerSheetIndex">();
  // The rule applies only to indices 2 or 4 without booklet. It needs portrait pages, except for
  // class VxMfd, where landscape qualifies too.
  const bool applies =
      (ctx.publicDM.dmOrientation == kPortrait || ctx.productClass == ProductClass::VxMfd) &&
      (nup == 2 || nup == 4) && s.Get<"booklet">() == 0;
  if (!applies) return;

  const std::u16string_view stapleOption = OptionOrEmpty(staple);
  const std::u16string_view punchOption = OptionOrEmpty(punch);
  const std::u16string_view foldOption = OptionOrEmpty(fold);
  const bool leftBinding = OptionIsAnyOf(punchOption, fr::kLeftPunchOptions) ||
                           OptionIsAnyOf(stapleOption, fr::kLeftStapleOptions);
  const bool stapled = !platform::EqualsIgnoreCase(stapleOption, fr::kNone);
  const bool punched = !platform::EqualsIgnoreCase(punchOption, fr::kNone);
  // Any left-binding staple or punch option stops stapling and punching from toggling. A Z-fold
  // option toggles regardless.
  if ((stapled && !leftBinding) || (punched && !leftBinding) ||
      OptionIsAnyOf(foldOption, fr::kZFoldOptions))
    ToggleFlag(s);
}

// The installed options are read afresh before each job-storage check.
bool JobStorageHeaderDue(InjectionContext& ctx) {
  RefreshInstalledOptions(ctx);
  // JobStorageCheckPasses runs only when jobStorageEnabled is nonzero.
  return ctx.settings.Get<"jobStorageEnabled">() && JobStorageCheckPasses(ctx);
}

void BeginStream(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  const auto& r = ctx.record;
  // With outputMode 2 the whole PJL header is skipped, but a preset file is still written when
  // pjlLocationName is set.
  if (s.Get<"outputMode">() != kOutputModeNoHeader) {
    WritePjlJobHeaderStart(ctx);
    // The job name and the accounting lines need a nonzero jobAccountingMode. The string code set
    // is written only for encodings 1 and 4, and the user and group lines only for modes 4 and 5.
    if (r.jobAccountingMode) {
      WritePjlJobNameLine(ctx);
      if (r.pjlEncoding == 1 || r.pjlEncoding == 4) WritePjlStringCodeSet(ctx);
    }
    WritePjlCommentLines(ctx);
    if (r.jobAccountingMode) {
      // Accounting lines read the spooler job through the printer handle, so they are skipped
      // without one.
      if (ctx.pdevobj->hPrinter) WriteJobAccountingLines(ctx);
      if (r.jobAccountingMode == 4 || r.jobAccountingMode == 5) WriteUserGroupLines(ctx);
    }
    if (FeatureIs(ctx.pdevobj, u"VXBornOnDate", u"VXBOD")) WritePjlBornOnDate(ctx);
    if (JobStorageHeaderDue(ctx)) WriteJobStorageLines(ctx);
    if (FeatureIs(ctx.pdevobj, u"VXJobByJobOverride", u"JBJO")) WritePjlUserAndJobName(ctx);
    if (s.Get<"manualDuplex">() == 1 || r.manualDuplexActive == 1) WritePjlManualDuplex(ctx);
    if (const auto usage = ReadFeature(ctx.pdevobj, u"VXSendPJLUsageCmd"))
      WritePjlUsageLine(ctx, *usage);
    WritePjlColorMode(ctx);
    if (ctx.productClass == ProductClass::VxMfd) WritePjlBinding(ctx);
    WritePjlMediaWidthSensor(ctx);
    if (r.speedMech == 1 && r.simplexMultipage == 1) WritePjlMultiPage(ctx);
    // Separator on or off is announced, followed by a line feed, only for plain processing on a
    // port other than a file port.
    if (s.Get<"processingMode">() == kProcessingPlain && ctx.portKind != kFilePort) {
      ctx.routes.JobData(s.Get<"separatorPage">() ? fr::kSeparatorPageOn : fr::kSeparatorPageOff);
      ctx.routes.JobData(fr::kLf);
    }
  }
  if (!s.Text<"pjlLocationName">().empty()) WritePjlPresetFile(ctx);
}

void PsAdobe(InjectionContext& ctx) {
  // Classes other than CnMfd get the job storage comments here, and CnMfd gets them at COMMENTS.
  // Either way the installed options are refreshed first, because the check runs before the class
  // test.
  if (JobStorageHeaderDue(ctx) && ctx.productClass != ProductClass::CnMfd) WriteHeaderComments(ctx);
}

void Comments(InjectionContext& ctx) {
  if (JobStorageHeaderDue(ctx) && ctx.productClass == ProductClass::CnMfd) WriteHeaderComments(ctx);
  WriteNupComment(ctx);
}

void BeginSetup(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  // The written media type is remembered so that BeginPageSetup rewrites it only when a page
  // changes it.
  ctx.record.mediaType = ctx.publicDM.dmMediaType;
  WriteMediaType(ctx);
  if (s.Get<"outputMode">() != kOutputModeNoHeader) WriteFinishingDetails(ctx);
  if (ctx.productClass == ProductClass::VxMfd) {
    ctx.routes.Command(fr::kPixelDepth4);
    ctx.routes.Command(fr::kCrLf);
  }
  // Scale and custom paper size are written only for printerClassPlanwide 1.
  if (ctx.record.printerClassPlanwide == 1) {
    WriteScaleValue(ctx);
    WriteCustomPaperSize(ctx);
  }
  // A nonzero value in any of the three image shift slots triggers the shift.
  if (s.Get<"imageShift">(0) || s.Get<"imageShift">(1) || s.Get<"imageShift">(2))
    WriteImageShift(ctx);
  if (HasFoldAdjustments(ctx)) WriteFoldAdjustments(ctx);
}

void EndSetup(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  const auto& r = ctx.record;
  // Copies are forced to one when capture is active outside jobStorageMode 2, or when
  // deviceIsMulcop is 1 and dmCopies is 1.
  if ((r.captureActive && s.Get<"jobStorageMode">() != 2) ||
      (r.deviceIsMulcop == 1 && ctx.publicDM.dmCopies == 1)) {
    for (std::string_view piece : fr::kCopiesForcedToOne) ctx.routes.Command(piece);
  }
  // Frames are turned off when page borders are off, there is no booklet and pagesPerSheetIndex is
  // not 1.
  if (s.Get<"nupPageBorders">() == 0 && s.Get<"booklet">() == 0 &&
      s.Get<"pagesPerSheetIndex">() != 1) {
    ctx.routes.Command(fr::kFrameNupOff);
    ctx.routes.Command(fr::kCrLf);
  }
  ApplyBindingSideRule(ctx);
  // Tumble is written only for printerModelCode 4 in landscape.
  if (s.Get<"printerModelCode">() == 4 && ctx.publicDM.dmOrientation == kLandscape)
    WriteTumble(ctx);
  WriteDuplex(ctx);
  if (NeedsFirstHalfRotate(ctx)) WriteRotatedNupDefinition(ctx);
  WriteCollate(ctx);
  if (SeparatorsWanted(ctx)) ctx.routes.Command(fr::kSepnupSetup);
  // Bit 0x20 of jobFlags asks for the finishing None blocks.
  if (s.Get<"jobFlags">() & 0x20) WriteFinishingNoneBlocks(ctx);
}

int BeginPageSetup(InjectionContext& ctx) {
  auto& r = ctx.record;
  // The result stays 1 unless a writer returns otherwise. When both writers run, the watermark
  // procset's result is the one returned.
  int result = 1;
  if (r.speedMech == 1 && r.simplexMultipage == 1) WriteLastPageFlag(ctx);
  // The media type is rewritten only when this page's devmode value differs from the last one
  // written, and the new value is then kept.
  if (ctx.publicDM.dmMediaType != r.mediaType) {
    WriteMediaType(ctx);
    r.mediaType = ctx.publicDM.dmMediaType;
  }
  if (ctx.settings.Get<"nupPageBorders">() == 1 && r.spoolDatatype == 1)
    result = WriteFrameFlag(ctx);
  if (WatermarkDue(ctx.pdevobj) && ctx.settings.Get<"outputMode">() != kOutputModeNoHeader)
    result = WriteWatermarkProcset(ctx);
  return result;
}

void EndPageSetup(InjectionContext& ctx) {
  if (NeedsFirstHalfRotate(ctx)) {
    WritePageRotation180(ctx);
    // Each rotated first half adds one to nupPageCount.
    ++ctx.record.nupPageCount;
  }
  if (SeparatorsWanted(ctx)) ctx.routes.Command(fr::kSepnupPage);
}

void ClearPageWatermark(PageWatermark& w) {
  // Every watermark field is reset for the next page except the two position pages and cellFlags,
  // which carry over.
  const PageWatermark kept = w;
  w = PageWatermark{};
  w.position2Page = kept.position2Page;
  w.position1Page = kept.position1Page;
  w.cellFlags = kept.cellFlags;
}

void ShowPage(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  auto& r = ctx.record;
  if (WatermarkDue(ctx.pdevobj) && s.Get<"outputMode">() != kOutputModeNoHeader) {
    // With watermarkFirstPageOnly, pages other than 1 are skipped unless booklet is 2. For
    // example, page 3 with the flag set and booklet 0 is skipped.
    const bool skipped = s.Get<"watermarkFirstPageOnly">() && r.pageWatermark.pageNumber != 1 &&
                         s.Get<"booklet">() != 2;
    if (!skipped) {
      if (r.pageWatermark.orientation == kPortrait) {
        // The draw command follows only when the placement writer does not return 1, and only then
        // is the pattern marked defined.
        if (WriteWatermarkPlacement(ctx, true) != 1) {
          ctx.routes.Command(fr::kDrawWatermarkPortrait);
          ctx.routes.Command(fr::kCrLf);
          r.watermarkPatternDefined = 1;
        }
      } else if (r.pageWatermark.orientation == kLandscape) {
        if (WriteWatermarkPlacement(ctx, false) != 1) {
          ctx.routes.Command(fr::kDrawWatermarkLandscape);
          ctx.routes.Command(fr::kCrLf);
          r.watermarkPatternDefined = 1;
        }
      }
    }
    // watermarkPageCount counts every page with a due watermark, drawn or skipped. pageCount
    // counts every page.
    ++r.watermarkPageCount;
  }
  ++r.pageCount;
  ClearPageWatermark(r.pageWatermark);
}

}  // namespace

// Index 2 gives 2, 3 gives 4, 4 gives 6, 5 gives 9, and 6 or 7 give 16. Any other index, 0 and 1
// included, gives 1.
uint32_t PagesPerSheetFor(uint32_t index) {
  switch (index) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 6;
    case 5:
      return 9;
    case 6:
    case 7:
      return 16;
    default:
      return 1;
  }
}

bool WatermarkDue(PDEVOBJ pdevobj) {
  PerJobRecord* r = RecordOf(pdevobj);
  if (!r || !r->privateDM) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const auto s = SettingsOf(r);
  const PageWatermark& w = r->pageWatermark;
  // For example, pageNumber 4 with pageCount 3 is not due, and neither is any page when pageCount
  // is 0.
  return s.Get<"watermarkEnabled">() == 1 && w.orientation != 0 && r->spoolDatatype == 1 &&
         w.pageCount != 0 && w.pageNumber <= w.pageCount;
}

int DispatchInjection(PDEVOBJ pdevobj, DWORD index, IPrintOemDriverPS* driverHelp) {
  PerJobRecord* record = RecordOf(pdevobj);
  // Nothing reaches the stream when the device, its public devmode, the record or its private
  // devmode is missing.
  if (!pdevobj || !pdevobj->pPublicDM || !record || !record->privateDM) return 0;
  // Unhandled injection points return 0 before any context is built.
  switch (index) {
    case PSINJECT_BEGINSTREAM:
    case PSINJECT_PSADOBE:
    case PSINJECT_COMMENTS:
    case PSINJECT_BEGINSETUP:
    case PSINJECT_ENDSETUP:
    case PSINJECT_BEGINPAGESETUP:
    case PSINJECT_ENDPAGESETUP:
    case PSINJECT_SHOWPAGE:
      break;
    default:
      return 0;
  }

  CVXRenderCommon common;
  const auto settings = SettingsOf(record);
  // A new context is built on each call. Port kind and product class come from the record once
  // jobFactsKnown is set, and are queried anew otherwise.
  InjectionContext ctx{pdevobj,
                       *record,
                       settings,
                       *pdevobj->pPublicDM,
                       common,
                       OutputRoutes(pdevobj, driverHelp),
                       PagesPerSheetFor(settings.Get<"pagesPerSheetIndex">()),
                       record->jobFactsKnown ? record->portKind : GetPortKind(pdevobj->hPrinter),
                       record->jobFactsKnown ? record->productClass : GetProductClass(pdevobj)};

  switch (index) {
    case PSINJECT_BEGINSTREAM:
      BeginStream(ctx);
      return 1;
    case PSINJECT_PSADOBE:
      PsAdobe(ctx);
      return 1;
    case PSINJECT_COMMENTS:
      Comments(ctx);
      return 1;
    case PSINJECT_BEGINSETUP:
      BeginSetup(ctx);
      return 1;
    case PSINJECT_ENDSETUP:
      EndSetup(ctx);
      return 1;
    case PSINJECT_BEGINPAGESETUP:
      return BeginPageSetup(ctx);
    case PSINJECT_ENDPAGESETUP:
      EndPageSetup(ctx);
      return 1;
    case PSINJECT_SHOWPAGE:
      ShowPage(ctx);
      return 1;
    default:
      return 0;
  }
}

}  // namespace kv
