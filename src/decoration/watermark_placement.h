// The line before a page's showpage that runs the watermark procedures. A booklet sheet side
// holds two pages (the Position1 and Position2 cells), so it may draw the watermark zero, one or
// two times; the choice is pure and tested as a table.
#pragma once

#include <cstdint>

#include "jobstream/bounded_text.h"

namespace kv {

struct PlacementFacts {
  uint32_t booklet = 0;
  bool manualDuplex = false;  // the settings' manualDuplex or the record's manualDuplexActive
  uint32_t firstPageOnly = 0;
  uint32_t combinedMediaEmf = 0;
  uint32_t watermarkPageCount = 0;  // sheet sides handled before this one
  uint32_t pageNumber = 0;
  uint32_t pageCount = 0;
  uint32_t position1Page = 0;
  uint32_t position2Page = 0;
  uint32_t cellFlags = 0;
  uint16_t orientation = 1;
  uint16_t secondOrientation = 1;
  bool portraitForm = true;
};

enum class WatermarkCell : uint8_t { Position1, Position2 };

struct WatermarkInvocation {
  WatermarkCell cell;
  bool portraitAngle;
};

struct PlacementChoice {
  int count = 0;
  WatermarkInvocation invocations[2] = {};
  bool throughJobRoute = false;  // the manual-duplex first-page-only line
};

// The invocations for a booklet page; count 0 draws nothing. Not for booklet 0.
PlacementChoice ChooseWatermarkPlacement(const PlacementFacts& f);

// The line for a choice: the invocations separated by blanks, then CR LF.
void ComposePlacementLine(const PlacementChoice& choice, BoundedText& out);

}  // namespace kv
