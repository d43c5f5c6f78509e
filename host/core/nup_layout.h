// How the core lays several pages on one sheet, as the platform's PostScript core does: 2 and 6
// pages per sheet turn the sheet a quarter turn (portrait pages side by side on a sheet held
// landscape, landscape pages one above the other on a sheet held upright), 4, 9 and 16 keep
// it; the cells are in reading order as the sheet is held, and each page is scaled by the same
// factor to fill its cell, centred in it.
#pragma once

#include <string_view>

namespace host {

struct NupLayout {
  int pagesPerSheet = 1;
  int columns = 1, rows = 1;  // as the reader holds the sheet
  // The reading surface on the sheet: 90 when it runs up the sheet (read with the sheet's left
  // edge at the top, as a landscape page), else 0.
  int angle = 0;
  double scale = 1;  // of each page into its cell
};

// The layout for the core's pages-per-sheet option ("1", "2", "4", "6", "9", "16"; anything
// else is one page a sheet) on a sheet of `sheetWidthPt` x `sheetHeightPt` (as fed, portrait)
// with pages that are `landscape` or not.
NupLayout NupLayoutFor(std::string_view pagesPerSheet, double sheetWidthPt, double sheetHeightPt,
                       bool landscape);

}  // namespace host
