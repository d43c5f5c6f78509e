// The maker's print processor as the reference core plays it for an EMF job: it asks the plug-in
// for the job's settings (escape 3880) and orders the job's pages into sheet sides and passes —
// booklet sheets imposed in booklet order, manual duplex as two passes with the dialog step
// (escape 3882) between them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/core_document.h"
#include "platform/win_types.h"

namespace host {

inline constexpr ULONG kEscapeJobSettings = 3880;
inline constexpr ULONG kEscapeManualDuplexState = 3882;
inline constexpr std::size_t kJobSettingsRecordBytes = 11640;
inline constexpr std::size_t kManualDuplexStateBytes = 64;

// What the print processor takes from the job-settings record.
struct ProcessorSettings {
  uint32_t booklet = 0;       // 0 none, 1 read left to right, 2 read right to left
  uint32_t manualDuplex = 0;  // after the plug-in's paper-list checks
  bool faceUp = false;        // face-up output (either face-up field)
  bool evenFirst = false;     // the first pass prints the even sheet sides
  bool modalDialog = false;
  uint32_t simplexMultipage = 0;
};

// Reads the fields above from the record's bytes (`size` of them); a short record reads zeros.
ProcessorSettings ReadJobSettingsRecord(const BYTE* record, std::size_t size);

// One booklet cell: Position1 is the upper half of the sheet side, Position2 the lower.
enum class BookletCell { Position1, Position2 };

// One page the core is given (one DrvStartPage): a whole sheet side of a booklet with its two
// document pages, or one document page otherwise. Page numbers are 1-based; a number beyond the
// job's pages is a blank page that fills a sheet.
struct SheetSide {
  uint32_t side = 0;  // the side's number in the finished job, 1-based (odd: a front)
  bool booklet = false;
  // Booklet: the pages in Position1 and Position2. Otherwise: pages[0] is the page.
  std::vector<uint32_t> pages;
};

struct PrintPass {
  std::vector<SheetSide> sides;
};

struct PrintPlan {
  std::vector<PrintPass> passes;  // one, or two for manual duplex
  // Manual duplex: the second pass follows the dialog step; the state escape goes before the
  // first page.
  bool manualDuplex = false;
  // What the processor did instead of what the settings asked, for the user to read.
  std::vector<std::string> notes;
};

// Orders `pages` document pages. `pagesPerSide` is the core's own N-up (1 for booklets, whose
// two cells the processor lays out itself): manual duplex turns over whole N-up sheet sides and
// fills the last one with blank pages.
PrintPlan PlanPasses(const ProcessorSettings& settings, uint32_t pages, uint32_t pagesPerSide);

// The pass as a reader would say it: "2, 4, blank" or "side 1: 1 above, blank below; ...".
std::string DescribePass(const PrintPass& pass, uint32_t pages);

// The 64 bytes of escape 3882: manual duplex, the document's orientation, the second-pass flag
// and the dialog request, and the multi-page flag the job already has.
std::array<BYTE, kManualDuplexStateBytes> ManualDuplexState(const ProcessorSettings& settings,
                                                            uint16_t orientation, bool secondPass,
                                                            bool dialogRequest);

// The core's PostScript that draws a page into a booklet cell and ends it again: the page's
// device pixels (under `mysetup`) scaled into the half of the sheet, a portrait page turned so
// its top lies along the sheet's left edge (the sheet is read turned a quarter clockwise, the
// fold across its middle), a landscape page upright.
std::string BookletCellBegin(const PageGeometry& page, BookletCell cell);
std::string_view BookletCellEnd();

}  // namespace host
