/*
 * Writes the watermark procedure definitions for a page as three pieces, each sent on its own to
 * the command route. WriteWatermarkProcset gathers WatermarkFacts once, and every piece is
 * composed from those facts alone. Piece A defines the size, colour and angle procedures and
 * begins the last procedure with its transforms. Piece B defines the halftone pattern and is
 * written only when WatermarkPatternDue allows, which depends on the record flag that the
 * placement writer sets. Piece C positions the text, whether in booklet cells, on a scaled page or
 * at the centre, and appends the drawing code. One bounded buffer is reused and cleared between
 * pieces.
 */
#include "decoration/watermark_procset.h"

#include "decoration/watermark_fragments.h"
#include "jobstream/duplex_rules.h"
#include "jobstream/injection_dispatcher.h"
#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "platform/locale.h"
#include "platform/win_errors.h"

namespace kv {

namespace {

namespace t = wmtext;

// Compared with the DEVMODE's dmOrientation, where 1 is portrait.
constexpr int16_t kPortrait = 1;

// The cast matches the %lld conversion on every platform where int64_t is not long long.
void AppendInt(BoundedText& out, int64_t value) {
  out.AppendFormat("%lld", static_cast<long long>(value));
}

// Writes the cell open fragment, then width and height separated by a blank, then the given tail
// and CR LF. It is used for each cell's origin and its clip.
void AppendRect(BoundedText& out, const BookletCell& cell, std::string_view tail) {
  out.Append(t::kCellOpen);
  AppendInt(out, cell.width);
  out.Append(" ");
  AppendInt(out, cell.height);
  out.Append(tail).Append(t::kCrLf);
}

// A scale factor that is not finite, or not positive, becomes 1.0. The scale is printed with %f,
// so 0.5 is written as "0.500000". The second value on the first centre line is always 1.0, and
// later lines repeat the scale.
void AppendScaledPage(const WatermarkFacts& f, BoundedText& out) {
  const double scale = UsableScale(f.pageScaleFactor);
  out.Append(t::kPageSize).AppendFormat("%f", scale).Append(t::kScaledCentre1);
  out.AppendFormat("%f", 1.0).Append(t::kScaledCentre2);
  if (f.mirrorImage != 0) out.Append(t::kScaledMirror);
  out.Append(t::kCrLf);
  out.Append(f.orientation == kPortrait ? t::kScaledPortraitShift : t::kTranslate);
  out.Append(t::kCrLf);
  out.Append(t::kPageSize).AppendFormat("%f", scale).Append(t::kScaledCentre1);
  out.AppendFormat("%f", scale).Append(t::kScaledOrigin).Append(t::kCrLf);
  out.Append(t::kPageSize).AppendFormat("%f", scale).Append(t::kScaledCentre1);
  out.AppendFormat("%f", scale).Append(t::kScaledClip).Append(t::kCrLf);
}

void AppendBookletCells(const WatermarkFacts& f, BoundedText& out) {
  out.Append(t::kBookletLastClose).Append(t::kCrLf);
  const BookletCell cell = ComputeBookletCell(f);
  // The cells trade places only when dmDuplex is 2, an odd number of sides was handled before, and
  // the second orientation is neither 1 nor 2. For example, dmDuplex 2, a count of 3 and a second
  // orientation of 0 put Position2 with the upper-centre transform.
  const bool swapped = f.dmDuplex == 2 && f.watermarkPageCount % 2 == 1 &&
                       f.secondOrientation != 1 && f.secondOrientation != 2;
  const bool mirrored = f.mirrorImage != 0;

  out.Append(swapped ? t::kPosition2 : t::kPosition1).Append(t::kCrLf);
  out.Append(mirrored ? t::kUpperCentreMirrored : t::kUpperCentre).Append(t::kCrLf);
  AppendRect(out, cell, t::kCellOrigin);
  AppendRect(out, cell, t::kCellClipUpper);
  out.Append(t::kBookletLastClose).Append(t::kCrLf);

  out.Append(swapped ? t::kPosition1 : t::kPosition2).Append(t::kCrLf);
  out.Append(mirrored ? t::kLowerCentreMirrored : t::kLowerCentre).Append(t::kCrLf);
  AppendRect(out, cell, t::kCellOrigin);
  AppendRect(out, cell, t::kCellClipLower);
  out.Append(t::kBookletLastClose).Append(t::kCrLf);
}

// Later runs use the run variants and add no CR LF, because their text continues on the same line.
void AppendColourAndPattern(const WatermarkFacts& f, BoundedText& out, bool laterRun) {
  out.Append(t::kColorCall).Append(t::kCrLf);
  if (WatermarkIsColoured(f)) {
    out.Append(WatermarkRgbText(f)).Append(laterRun ? t::kSetPatternRun : t::kSetPattern);
  } else {
    out.Append(laterRun ? t::kGrayPatternRun : t::kGrayPattern);
  }
  if (!laterRun) out.Append(t::kCrLf);
}

// The shear is worked out from the computed size. All runs are measured for width before the first
// run is placed, and later runs start from the current point, so this order must be kept.
void AppendDrawing(const WatermarkFacts& f, BoundedText& out) {
  if (f.booklet != 0) out.Append(t::kShowOpen);
  out.Append(t::kRotateAngle).Append(t::kCrLf);
  out.Append(t::kPrintBuff).Append(t::kFontPrintBuff).Append(t::kIndexZero).Append(t::kDxOne);
  out.Append(t::kBold1).Append(t::kBold2);
  const WatermarkSize size = ComputeWatermarkSize(f);
  out.Append(t::kShearOpen)
      .AppendFormat("%f", static_cast<double>(WatermarkShear(f, size.size)))
      .Append(t::kShearClose);
  out.Append(t::kUpdateId).Append(t::kUpdateMacro);
  out.Append(t::kMakeSetFont1).Append(t::kMakeSetFont2).Append(t::kSetFont);
  // The width of all runs, so the text is centred as a whole.
  out.Append(t::kWidthStart).Append(t::kCountLoop).Append(t::kFont1).Append(t::kFont2);
  out.Append(t::kWidthAdd).Append(t::kIndexNext).Append(t::kRepeat).Append(t::kIndexRewind);
  // The first run places the text; the others follow from the current point.
  out.Append(t::kPrintBuff).Append(t::kFontPrintBuff).Append(t::kFont1).Append(t::kFont2);
  out.Append(t::kFirstRunMove).Append(t::kFirstRunMoveTo);
  AppendColourAndPattern(f, out, false);
  out.Append(t::kShowRun).Append(t::kShowBold).Append(t::kIndexNext);
  out.Append(t::kRunsStart).Append(t::kRunsLoop).Append(t::kFont1).Append(t::kFont2Run);
  out.Append(t::kCurrentPoint);
  AppendColourAndPattern(f, out, true);
  out.Append(t::kUpdateMacroShow).Append(t::kShowBold).Append(t::kIndexNext).Append(t::kRepeat);
  out.Append(t::kGrestore).Append(t::kCrLf).Append(t::kDefEnd).Append(t::kCrLf);
}

}  // namespace

// True for the first sheet side, always under first-page-only, and whenever the record does not
// yet mark the pattern as defined.
bool WatermarkPatternDue(const WatermarkFacts& f, bool patternDefined) {
  return f.watermarkPageCount == 0 || f.firstPageOnly != 0 || !patternDefined;
}

// The size is printed as an integer. The last procedure is opened with gsave and its transforms,
// and nothing in this piece closes it.
void ComposeWatermarkPieceA(const WatermarkFacts& f, BoundedText& out) {
  const bool booklet = f.booklet != 0;
  if (booklet) out.Append(t::kBookletMatrix);
  out.Append(t::kDrawFirstOpen).Append(t::kSizePrefix);
  AppendInt(out, ComputeWatermarkSize(f).written);
  out.Append(t::kDef).Append(t::kCrLf);
  out.Append(t::kColorOpen);
  if (WatermarkIsColoured(f)) {
    out.Append(WatermarkRgbText(f)).Append(t::kSetRgbBind);
  } else {
    out.Append(t::kGrayBind);
  }
  out.Append(t::kCrLf).Append(t::kProcClose);
  const WatermarkAngles angles = ComputeWatermarkAngles(f);
  out.Append(t::kPortraitOpen).Append(t::kAnglePrefix);
  AppendInt(out, angles.portrait);
  out.Append(t::kDef).Append(t::kCrLf).Append(t::kProcClose);
  out.Append(t::kLandscapeOpen).Append(t::kAnglePrefix);
  AppendInt(out, angles.landscape);
  out.Append(t::kDef).Append(t::kCrLf).Append(t::kProcClose);
  out.Append(t::kLastOpen).Append(t::kGsave);
  if (booklet) {
    out.Append(t::kBookletSetMatrix);
    if (f.firstHalfRotate) out.Append(t::kRotate1).Append(t::kRotate2);
  }
  // Graphics are reinitialised only when pagesPerSheetIndex is exactly 1.
  if (f.pagesPerSheetIndex == 1) out.Append(t::kInitGraphics);
  if (f.mirrorImage != 0) out.Append(t::kMirror);
  // The booklet branch above already applies the rotation, so here it is added only for
  // non-booklet pages whose scale is not the unscaled case.
  if (f.firstHalfRotate && !IsUnscaled(f) && !booklet) out.Append(t::kRotate1).Append(t::kRotate2);
}

void ComposeWatermarkPieceB(const WatermarkFacts& f, BoundedText& out) {
  out.Append(t::kPatternOpen).Append(t::kPatternBBox);
  const PatternFamily family = WatermarkPatternFamily(f);
  // Only resolutionX (dmPrintQuality) selects the resolution class, and the pattern id and step
  // both use the effective pages per sheet.
  const ResolutionClass resolution = ResolutionClassOf(f.resolutionX);
  const std::string_view step =
      WatermarkStepValue(family, f.density, f.effectivePagesPerSheet, resolution);
  out.Append(t::kXStep).Append(step).Append(t::kYStep).Append(step).Append(t::kCrLf);
  // The integer-space family gets one extra blank line after the step line.
  if (family == PatternFamily::IntegerSpace) out.Append(t::kCrLf);
  out.Append(t::kPaintProc).Append(t::kPaintScale);
  // This test uses the plain pagesPerSheet, not the effective value used for the id and step.
  const bool narrow = family == PatternFamily::IntegerSpace && f.pagesPerSheet == 9;
  out.Append(narrow ? t::kMask14 : t::kMask16).Append(t::kCrLf);
  out.Append(t::kMaskDataOpen).Append(t::kCrLf);
  const PatternRows& rows =
      PatternById(WatermarkPatternId(family, f.density, f.effectivePagesPerSheet, resolution));
  // The rows are joined by CR LF with no separator before the first. The closing CR LF comes after
  // the loop.
  for (int i = 0; i < 4; ++i) {
    if (i) out.Append(t::kCrLf);
    out.Append(rows.rows[i]);
  }
  out.Append(t::kCrLf).Append(t::kMaskDataClose).Append(t::kCrLf);
  out.Append(t::kImageMask).Append(t::kCrLf).Append(t::kDictClose).Append(t::kCrLf);
  out.Append(f.firstHalfRotate ? t::kRotatedMatrix : t::kMatrix).Append(t::kCrLf);
  out.Append(t::kMakePattern).Append(t::kPatternDef).Append(t::kCrLf);
}

void ComposeWatermarkPieceC(const WatermarkFacts& f, BoundedText& out) {
  // A booklet takes priority over scaling. A scaled page is written only when the scale is not the
  // unscaled case and fitToPaper is 0, and every other page is simply centred.
  if (f.booklet != 0) {
    AppendBookletCells(f, out);
  } else if (!IsUnscaled(f) && f.fitToPaper == 0) {
    AppendScaledPage(f, out);
  } else {
    out.Append(f.mirrorImage != 0 ? t::kCentreMirrored : t::kCentre).Append(t::kCrLf);
  }
  AppendDrawing(f, out);
}

// Takes orientation, resolution, colour and duplex from the public DEVMODE, and the page's own
// orientation and sizes from the record's pageWatermark. The interface language comes from
// GetUserDefaultUILanguage, and the pages-per-sheet values are derived from the index and the
// duplex rules.
WatermarkFacts GatherWatermarkFacts(InjectionContext& ctx) {
  const devmode::Record& s = ctx.settings;
  const DEVMODEW& pub = ctx.publicDM;
  const PerJobRecord& r = ctx.record;
  const PageWatermark& w = r.pageWatermark;
  WatermarkFacts f;
  f.angle = s.Get<"watermarkAngle">();
  f.size = s.Get<"watermarkSize">();
  f.angleMode = s.Get<"watermarkAngleMode">();
  f.density = s.Get<"watermarkDensity">();
  f.fontStyle = s.Get<"watermarkFontStyle">();
  f.colorChoice = s.Get<"watermarkColorChoice">();
  f.colorCapability = s.Get<"colorCapability">();
  f.fitToPaper = s.Get<"fitToPaper">();
  f.fitToPaperScaleContent = s.Get<"fitToPaperScaleContent">();
  f.pageScaleFactor = s.Get<"pageScaleFactor">();
  f.firstPageOnly = s.Get<"watermarkFirstPageOnly">();
  f.mirrorImage = s.Get<"mirrorImage">();
  f.booklet = s.Get<"booklet">();
  f.pagesPerSheetIndex = s.Get<"pagesPerSheetIndex">();
  f.orientation = pub.dmOrientation;
  f.resolutionX = pub.dmPrintQuality;
  f.resolutionY = pub.dmYResolution;
  f.dmColor = pub.dmColor;
  f.dmDuplex = pub.dmDuplex;
  f.watermarkPageCount = r.watermarkPageCount;
  f.integerPatternSpace = r.wmIntegerPatternSpace;
  f.areaWidth = w.areaWidth;
  f.areaHeight = w.areaHeight;
  f.pageWidth = w.pageWidth;
  f.pageHeight = w.pageHeight;
  f.pageOrientation = w.orientation;
  f.secondOrientation = w.secondOrientation;
  f.pagesPerSheet = PagesPerSheetFor(f.pagesPerSheetIndex);
  f.effectivePagesPerSheet = EffectivePagesPerSheet(s, r, pub);
  f.firstHalfRotate = NeedsFirstHalfRotate(ctx);
  f.uiLanguage = GetUserDefaultUILanguage();
  return f;
}

// Missing settings, pdevobj or public DEVMODE set ERROR_INVALID_DATA and return 0. Otherwise it
// returns 1 after writing piece A and piece C, plus piece B when it is due.
int WriteWatermarkProcset(InjectionContext& ctx) {
  if (!ctx.settings.bytes() || !ctx.pdevobj || !ctx.pdevobj->pPublicDM) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const WatermarkFacts facts = GatherWatermarkFacts(ctx);
  TextBuffer<kWatermarkProcsetBytes> text;
  ComposeWatermarkPieceA(facts, text);
  ctx.routes.Command(text);
  if (WatermarkPatternDue(facts, ctx.record.watermarkPatternDefined != 0)) {
    // The buffer is cleared so the pattern piece is not sent with piece A's text in front of it.
    text.Copy({});
    ComposeWatermarkPieceB(facts, text);
    ctx.routes.Command(text);
  }
  text.Copy({});
  ComposeWatermarkPieceC(facts, text);
  ctx.routes.Command(text);
  return 1;
}

}  // namespace kv
