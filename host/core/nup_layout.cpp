#include "host/core/nup_layout.h"

#include <algorithm>

namespace host {

namespace {

// The grid of each pages-per-sheet value on a surface wider than it is high; a surface held
// upright takes it the other way round.
struct Grid {
  std::string_view option;
  int pages, across, down;
  bool turns;  // the sheet is held a quarter turn from the pages' own orientation
};
constexpr Grid kGrids[] = {
    {"2", 2, 2, 1, true},  {"4", 4, 2, 2, false},   {"6", 6, 3, 2, true},
    {"9", 9, 3, 3, false}, {"16", 16, 4, 4, false},
};

}  // namespace

NupLayout NupLayoutFor(std::string_view pagesPerSheet, double sheetWidthPt, double sheetHeightPt,
                       bool landscape) {
  NupLayout out;
  const auto grid = std::find_if(std::begin(kGrids), std::end(kGrids),
                                 [&](const Grid& g) { return g.option == pagesPerSheet; });
  if (grid == std::end(kGrids) || sheetWidthPt <= 0 || sheetHeightPt <= 0) return out;
  out.pagesPerSheet = grid->pages;
  // The surface is held as a landscape page is (running up the sheet) when the pages are
  // landscape and the sheet keeps their orientation, or portrait and the sheet turns.
  const bool acrossSheet = landscape != grid->turns;
  out.angle = acrossSheet ? 90 : 0;
  const double surfaceW = acrossSheet ? sheetHeightPt : sheetWidthPt;
  const double surfaceH = acrossSheet ? sheetWidthPt : sheetHeightPt;
  const bool wide = surfaceW > surfaceH;
  out.columns = wide ? grid->across : grid->down;
  out.rows = wide ? grid->down : grid->across;
  const double pageW = landscape ? sheetHeightPt : sheetWidthPt;
  const double pageH = landscape ? sheetWidthPt : sheetHeightPt;
  out.scale = std::min(surfaceW / out.columns / pageW, surfaceH / out.rows / pageH);
  return out;
}

}  // namespace host
