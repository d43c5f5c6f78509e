/*
 * Decides how many times, and in which booklet cell, the watermark is drawn on a page side, and
 * writes the line that runs those procedures. WriteWatermarkPlacement gathers PlacementFacts from
 * the settings and the per-job record. ChooseWatermarkPlacement then sends them either to the
 * manual-duplex rules or to the plain booklet rules, which use a lookup table when the last sheet
 * needs blank pages. ComposePlacementLine renders at most two invocations, and the line goes to
 * the job-data route or the command route. When anything is drawn, the record's
 * watermarkPatternDefined is set, and the procset writer reads it to skip redefining the pattern.
 */
#include "decoration/watermark_placement.h"

#include <algorithm>
#include <iterator>

#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"

namespace kv {

namespace {

// A cell of the booklet table: 1, 2, 1 then 2, or 2 in the portrait form and 1 in the landscape.
enum class Cells : uint8_t { One, Two, Both, TwoOrOneLandscape };

// A table row is matched on booklet, combinedMedia, blanks and onePage. Its bySide entry is then
// chosen by the number of sheet sides handled before, clamped to 4.
struct PlacementRow {
  uint8_t booklet;
  bool combinedMedia;  // combinedMediaEmf is 1
  uint8_t blanks;      // blank pages that complete the last sheet
  bool onePage;        // a one-page booklet (blanks 3)
  Cells bySide[5];     // sheet sides handled before: 0, 1, 2, 3, 4 or more
};

using C = Cells;
// Each booklet value, 1 or 2, has rows for both media flags and for 3 (one-page or not), 2 and 1
// blanks. Zero blanks is handled before the lookup, and other booklet values match no row, so they
// draw nothing.
constexpr PlacementRow kBookletTable[] = {
    {1, false, 3, true, {C::One, C::One, C::One, C::One, C::One}},
    {1, false, 3, false, {C::One, C::TwoOrOneLandscape, C::One, C::Both, C::Both}},
    {1, false, 2, false, {C::One, C::Two, C::Both, C::Both, C::Both}},
    {1, false, 1, false, {C::One, C::Both, C::Both, C::Both, C::Both}},
    {1, true, 3, true, {C::Two, C::Two, C::Two, C::Two, C::Two}},
    {1, true, 3, false, {C::Two, C::One, C::Both, C::One, C::Both}},
    {1, true, 2, false, {C::Two, C::One, C::Both, C::Both, C::Both}},
    {1, true, 1, false, {C::Both, C::One, C::Both, C::Both, C::Both}},
    {2, false, 3, true, {C::Two, C::Two, C::Two, C::Two, C::Two}},
    {2, false, 3, false, {C::Two, C::One, C::Two, C::Both, C::Both}},
    {2, false, 2, false, {C::Two, C::One, C::Both, C::Both, C::Both}},
    {2, false, 1, false, {C::Two, C::Both, C::Both, C::Both, C::Both}},
    {2, true, 3, true, {C::One, C::One, C::One, C::One, C::One}},
    {2, true, 3, false, {C::One, C::Two, C::Both, C::Two, C::Both}},
    {2, true, 2, false, {C::One, C::Two, C::Both, C::Both, C::Both}},
    {2, true, 1, false, {C::Both, C::Two, C::Both, C::Both, C::Both}},
};

// Each invocation is written as these names in order: the first-draw procedure, one angle
// procedure, the last procedure, one position procedure, then the show procedure.
constexpr std::string_view kDrawFirst = "VXDrawWaterMarkFirst ";
constexpr std::string_view kPortraitAngle = "VXWMAngleForPortrait";
constexpr std::string_view kLandscapeAngle = "VXWMAngleForLandscape";
constexpr std::string_view kLast = " VXWatermarklast ";
constexpr std::string_view kPosition1 = "VxwatermarkPosition1";
constexpr std::string_view kPosition2 = "VxwatermarkPosition2";
constexpr std::string_view kShow = " Vxwatermarkshow";
constexpr std::string_view kCrLf = "\r\n";

// Collects at most two invocations. Own takes its angle from the page's portrait form, and
// SecondCell takes it from whether the second orientation is 1.
class Chooser {
 public:
  explicit Chooser(const PlacementFacts& f) : f_(f) {}
  void Add(WatermarkCell cell, bool portraitAngle) {
    // Once two invocations are held, any further Add is silently dropped.
    if (choice_.count < 2) choice_.invocations[choice_.count++] = {cell, portraitAngle};
  }
  void Own(WatermarkCell cell) { Add(cell, f_.portraitForm); }
  void SecondCell(WatermarkCell cell) { Add(cell, f_.secondOrientation == 1); }
  PlacementChoice& Result() { return choice_; }

 private:
  const PlacementFacts& f_;
  PlacementChoice choice_;
};

// Without first-page-only, a cell whose page number exceeds pageCount holds a blank page and draws
// nothing. For example, with pageCount 3, position1Page 4 and position2Page 1, only Position2
// draws.
PlacementChoice ManualDuplexBooklet(const PlacementFacts& f) {
  Chooser c(f);
  if (f.firstPageOnly == 0) {
    if (f.position1Page > f.pageCount) {
      c.Own(WatermarkCell::Position2);  // the Position1 cell holds a blank page
    } else if (f.position2Page > f.pageCount) {
      c.Own(WatermarkCell::Position1);
    } else {
      c.Own(WatermarkCell::Position1);
      c.SecondCell(WatermarkCell::Position2);
    }
    return c.Result();
  }
  // This is set before the orientation check, so even an empty choice sends its bare CR LF line to
  // the job-data route.
  c.Result().throughJobRoute = true;
  if (f.orientation != 1 && f.orientation != 2) return c.Result();
  const bool pageAngle = f.orientation == 1;
  // Only the cell holding page 1 draws, and Position2 is tested first. The angle follows the
  // page's orientation, not the portrait form.
  if (f.position2Page == 1) {
    c.Add(WatermarkCell::Position2, pageAngle);
  } else if (f.position1Page == 1) {
    c.Add(WatermarkCell::Position1, pageAngle);
  }
  return c.Result();
}

// First-page-only can return early. Otherwise a full last sheet follows the cell flags, and a
// partial one follows kBookletTable.
PlacementChoice PlainBooklet(const PlacementFacts& f) {
  Chooser c(f);
  const uint32_t n = f.combinedMediaEmf, b = f.booklet, sides = f.watermarkPageCount;
  // The number of blank pages that fill out the last four-page sheet. For example, pageCount 6
  // gives (4 - 2) % 4 = 2, and pageCount 8 gives 0.
  const uint32_t blanks = (4 - f.pageCount % 4) % 4;
  if (f.firstPageOnly != 0) {
    if (n == 1) {
      // With combined media, nothing is drawn unless exactly one sheet side was handled before. A
      // first or last page with booklet 1 or 2 returns at once, and any other case falls through
      // to the rules below.
      if (sides != 1) return c.Result();
      if (f.pageNumber == 1 || f.pageNumber == f.pageCount) {
        const bool pageAngle = f.orientation == 1;
        if (b == 1) {
          c.Add(WatermarkCell::Position1, pageAngle);
          return c.Result();
        }
        if (b == 2) {
          c.SecondCell(WatermarkCell::Position2);
          return c.Result();
        }
      }
    } else if (n == 0 && f.pageNumber != 1 && sides != 0) {
      return c.Result();
    }
  }
  // On a full last sheet, cell flag 2 selects Position1 and flag 1 selects Position2. Under
  // first-page-only, booklet 1 keeps only Position1 and booklet 2 keeps only Position2.
  if (blanks == 0) {
    const bool keepFirst = f.firstPageOnly == 0 || b == 1;
    const bool keepSecond = f.firstPageOnly == 0 || b == 2;
    if ((f.cellFlags & 2) && keepFirst) c.Own(WatermarkCell::Position1);
    if ((f.cellFlags & 1) && keepSecond) c.SecondCell(WatermarkCell::Position2);
    return c.Result();
  }
  const bool combined = n == 1;
  const bool onePage = f.pageCount == 1;
  // The one-page row is chosen only when there are 3 blanks and pageCount is 1. For example,
  // booklet 1, no combined media, pageCount 1 and 0 sides handled match the first row and draw
  // Position1.
  const auto row = std::find_if(std::begin(kBookletTable), std::end(kBookletTable), [&](auto& r) {
    return r.booklet == b && r.combinedMedia == combined && r.blanks == blanks &&
           r.onePage == (blanks == 3 && onePage);
  });
  if (row == std::end(kBookletTable)) return c.Result();
  // Five or more earlier sides all share the last column. For example, 7 reads index 4.
  switch (row->bySide[std::min<uint32_t>(sides, 4)]) {
    case Cells::One:
      c.Own(WatermarkCell::Position1);
      break;
    case Cells::Two:
      c.Own(WatermarkCell::Position2);
      break;
    case Cells::TwoOrOneLandscape:
      c.Own(f.portraitForm ? WatermarkCell::Position2 : WatermarkCell::Position1);
      break;
    case Cells::Both:
      c.Own(WatermarkCell::Position1);
      c.SecondCell(WatermarkCell::Position2);
      break;
  }
  return c.Result();
}

}  // namespace

PlacementChoice ChooseWatermarkPlacement(const PlacementFacts& f) {
  // Booklet 0 gives the empty choice, count 0.
  if (f.booklet == 0) return {};
  return f.manualDuplex ? ManualDuplexBooklet(f) : PlainBooklet(f);
}

// Every invocation ends in a blank, and a second one is preceded by an extra blank. One portrait
// Position1 invocation yields "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast
// VxwatermarkPosition1 Vxwatermarkshow " followed by CR LF.
void ComposePlacementLine(const PlacementChoice& choice, BoundedText& out) {
  for (int i = 0; i < choice.count && i < 2; ++i) {
    const WatermarkInvocation& inv = choice.invocations[i];
    if (i) out.Append(" ");
    out.Append(kDrawFirst).Append(inv.portraitAngle ? kPortraitAngle : kLandscapeAngle);
    out.Append(kLast).Append(inv.cell == WatermarkCell::Position1 ? kPosition1 : kPosition2);
    out.Append(kShow).Append(" ");
  }
  out.Append(kCrLf);
}

// Missing settings, pdevobj or public DEVMODE set ERROR_INVALID_DATA and return 0. Booklet 0
// returns 0 without setting an error. Every other case returns 1, even when the line holds only CR
// LF.
int WriteWatermarkPlacement(InjectionContext& ctx, bool portrait) {
  const auto& s = ctx.settings;
  if (!s.bytes() || !ctx.pdevobj || !ctx.pdevobj->pPublicDM) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  PerJobRecord& r = ctx.record;
  const PageWatermark& w = r.pageWatermark;
  PlacementFacts f;
  f.booklet = s.Get<"booklet">();
  if (f.booklet == 0) return 0;
  // Manual duplex counts as on if either the settings or the per-job record say so.
  f.manualDuplex = s.Get<"manualDuplex">() == 1 || r.manualDuplexActive == 1;
  f.firstPageOnly = s.Get<"watermarkFirstPageOnly">();
  f.combinedMediaEmf = s.Get<"combinedMediaEmf">();
  f.watermarkPageCount = r.watermarkPageCount;
  f.pageNumber = w.pageNumber;
  f.pageCount = w.pageCount;
  f.position1Page = w.position1Page;
  f.position2Page = w.position2Page;
  f.cellFlags = w.cellFlags;
  f.orientation = w.orientation;
  f.secondOrientation = w.secondOrientation;
  f.portraitForm = portrait;
  const PlacementChoice choice = ChooseWatermarkPlacement(f);
  Fragment line;
  ComposePlacementLine(choice, line);
  if (choice.throughJobRoute) {
    ctx.routes.JobData(line);
  } else {
    ctx.routes.Command(line);
  }
  // The flag is only ever set here, never cleared, and only when at least one invocation was
  // written.
  if (choice.count > 0) r.watermarkPatternDefined = 1;
  return 1;
}

}  // namespace kv
