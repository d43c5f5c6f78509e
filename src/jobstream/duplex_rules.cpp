// Pages per sheet and the first-half rotation of manual duplex.
#include "jobstream/duplex_rules.h"

#include <array>

#include "jobstream/injection_context.h"
#include "jobstream/injection_dispatcher.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

constexpr short kSimplex = 1;

// How a table row decides the turn: by the pages-per-sheet count alone, or by that count together
// with the booklet flag.
enum class Turn { UnlessTwoOrSix, SixOrTwoUnlessBooklet };

struct RotationRow {
  uint32_t orientation;
  uint32_t flipPagesUp;
  Turn turn;
};
// Portrait without flip and landscape with flip turn unless there are 2 or 6 pages per sheet. The
// other two rows turn for 6 pages, or for 2 when not a booklet.
constexpr std::array<RotationRow, 4> kRotationTable = {{
    {1, 0, Turn::UnlessTwoOrSix},
    {1, 1, Turn::SixOrTwoUnlessBooklet},
    {2, 0, Turn::SixOrTwoUnlessBooklet},
    {2, 1, Turn::UnlessTwoOrSix},
}};

}  // namespace

uint32_t PagesPerSheet(const devmode::Record& s) {
  return s.bytes() ? PagesPerSheetFor(s.Get<"pagesPerSheetIndex">()) : 1;
}

uint32_t EffectivePagesPerSheet(const devmode::Record& s, const PerJobRecord& r,
                                const DEVMODEW& publicDM) {
  // A booklet printed simplex with manual duplex off is treated as one page per sheet.
  if (s.bytes() && s.Get<"booklet">() != 0 && publicDM.dmDuplex == kSimplex &&
      s.Get<"manualDuplex">() == 0 && r.manualDuplexActive == 0)
    return 1;
  return PagesPerSheet(s);
}

bool RotationFor(uint32_t orientation, uint32_t flipPagesUp, uint32_t p, uint32_t booklet) {
  for (const RotationRow& row : kRotationTable) {
    if (row.orientation != orientation || row.flipPagesUp != flipPagesUp) continue;
    if (row.turn == Turn::UnlessTwoOrSix) return p != 2 && p != 6;
    // For orientation 1, flip 1, 2 pages and no booklet, this gives true. An orientation other
    // than 1 or 2 matches no row and gives false.
    return p == 6 || (p == 2 && booklet == 0);
  }
  return false;
}

bool NeedsFirstHalfRotate(PDEVOBJ pdevobj, const PerJobRecord& r, const devmode::Record& s) {
  if (!pdevobj || !pdevobj->pPublicDM || !s.bytes()) return false;
  const uint32_t p = EffectivePagesPerSheet(s, r, *pdevobj->pPublicDM);
  bool turn = false;
  // The table is used only in manual duplex while the first half is still pending. Then a "FALSE"
  // value of the VXManualDuplexFirstHalfRotate feature inverts it.
  if ((s.Get<"manualDuplex">() == 1 || r.manualDuplexActive == 1) && r.manualDuplexPending != 0) {
    turn = RotationFor(r.orientation, s.Get<"flipPagesUp">(), p, s.Get<"booklet">());
    WCHAR wide[kFeatureChars] = {};
    char narrow[kFeatureChars];
    if (GetFeatureOption(pdevobj, u"VXManualDuplexFirstHalfRotate", wide, narrow,
                         s.Get<"altSettingQuery">()) == kFeaturePresent &&
        platform::EqualsIgnoreCase(std::u16string_view(wide), u"FALSE"))
      turn = !turn;
  }
  // A nonzero pageOrderFlip inverts the result even outside manual duplex, so a job that would not
  // turn is turned.
  return s.Get<"pageOrderFlip">() == 0 ? turn : !turn;
}

bool DialogRotation(const PerJobRecord& r, const devmode::Record& s) {
  if (!s.bytes()) return false;
  // The dialog uses the plain pages per sheet, so a simplex booklet is not reduced to 1 here.
  return RotationFor(r.orientation, s.Get<"flipPagesUp">(), PagesPerSheet(s), s.Get<"booklet">());
}

bool NeedsFirstHalfRotate(InjectionContext& ctx) {
  return NeedsFirstHalfRotate(ctx.pdevobj, ctx.record, ctx.settings);
}

}  // namespace kv
