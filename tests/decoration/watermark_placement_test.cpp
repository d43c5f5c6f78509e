#include "decoration/watermark_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::PlacementFacts;
using kv::WatermarkCell;

// The choice as text: "1P" is Position1 at the portrait angle, "2L" Position2 at the landscape
// angle; a trailing "A" marks the line written through the job's own route.
std::string Choice(const PlacementFacts& f) {
  const kv::PlacementChoice c = kv::ChooseWatermarkPlacement(f);
  std::string out;
  for (int i = 0; i < c.count; ++i) {
    if (i) out += " ";
    out += c.invocations[i].cell == WatermarkCell::Position1 ? "1" : "2";
    out += c.invocations[i].portraitAngle ? "P" : "L";
  }
  return out + (c.throughJobRoute ? "A" : "");
}

PlacementFacts Booklet(uint32_t booklet, uint32_t pages, uint32_t sides) {
  PlacementFacts f;
  f.booklet = booklet;
  f.pageCount = pages;
  f.pageNumber = 1;
  f.watermarkPageCount = sides;
  f.secondOrientation = 2;
  return f;
}

TEST(WatermarkPlacement, BookletTableBySideAndBlanks) {
  struct Case {
    uint32_t booklet, combined, pages, sides;
    bool portraitForm;
    const char* expected;
  } cases[] = {
      // Booklet 2 of five pages (three blanks): 2, 1, 2, then both.
      {2, 0, 5, 0, true, "2P"},
      {2, 0, 5, 1, true, "1P"},
      {2, 0, 5, 2, true, "2P"},
      {2, 0, 5, 3, true, "1P 2L"},
      {2, 0, 5, 7, true, "1P 2L"},
      // Booklet 1, three blanks, second side: the portrait form takes 2, the landscape form 1.
      {1, 0, 5, 1, true, "2P"},
      {1, 0, 5, 1, false, "1L"},
      {1, 0, 1, 3, true, "1P"},  // a one-page booklet
      {1, 0, 6, 1, true, "2P"},  // two blanks
      {1, 0, 7, 1, true, "1P 2L"},
      {1, 1, 1, 0, true, "2P"},
      {1, 1, 5, 3, true, "1P"},
      {1, 1, 7, 0, true, "1P 2L"},
      {2, 1, 1, 4, true, "1P"},
      {2, 1, 5, 3, false, "2L"},
      {2, 1, 7, 1, true, "2P"},
      {3, 0, 5, 0, true, ""},  // no such booklet kind
  };
  for (const auto& c : cases) {
    PlacementFacts f = Booklet(c.booklet, c.pages, c.sides);
    f.combinedMediaEmf = c.combined;
    f.portraitForm = c.portraitForm;
    EXPECT_EQ(Choice(f), c.expected) << "booklet " << c.booklet << " combined " << c.combined
                                     << " pages " << c.pages << " sides " << c.sides;
  }
}

TEST(WatermarkPlacement, FullSheetsFollowTheCellFlags) {
  struct Case {
    uint32_t booklet, flags, firstOnly;
    const char* expected;
  } cases[] = {
      {1, 3, 0, "1P 2L"}, {1, 0, 0, ""},   {1, 2, 0, "1P"},
      {1, 1, 0, "2L"},    {1, 3, 1, "1P"}, {2, 3, 1, "2L"},
  };
  for (const auto& c : cases) {
    PlacementFacts f = Booklet(c.booklet, 8, 0);
    f.cellFlags = c.flags;
    f.firstPageOnly = c.firstOnly;
    EXPECT_EQ(Choice(f), c.expected) << c.booklet << " " << c.flags << " " << c.firstOnly;
  }
}

TEST(WatermarkPlacement, FirstPageOnlyPreCheck) {
  struct Case {
    uint32_t booklet, combined, pageNumber, sides;
    const char* expected;
  } cases[] = {
      {1, 1, 1, 0, ""},    // combined media: only the second side
      {1, 1, 1, 1, "1P"},  // at the page angle
      {2, 1, 5, 1, "2L"},  // the last page, at the second cell's angle
      {1, 1, 3, 1, "1P"},  // neither first nor last: the table decides
      {1, 0, 2, 1, ""},   {1, 0, 1, 1, "2P"},
  };
  for (const auto& c : cases) {
    PlacementFacts f = Booklet(c.booklet, 5, c.sides);
    f.combinedMediaEmf = c.combined;
    f.firstPageOnly = 1;
    f.pageNumber = c.pageNumber;
    f.portraitForm = true;
    EXPECT_EQ(Choice(f), c.expected) << c.booklet << " " << c.combined << " " << c.pageNumber;
  }
}

TEST(WatermarkPlacement, ManualDuplexBooklet) {
  struct Case {
    uint32_t firstOnly, position1, position2;
    uint16_t orientation;
    const char* expected;
  } cases[] = {
      {0, 4, 1, 1, "2P"},  // the Position1 cell holds a blank page
      {0, 1, 4, 1, "1P"},  {0, 2, 3, 1, "1P 2L"},
      {1, 4, 1, 2, "2LA"},  // first page only: the page angle, through the job's route
      {1, 1, 4, 1, "1PA"}, {1, 2, 3, 1, "A"},
      {1, 1, 4, 0, "A"},
  };
  for (const auto& c : cases) {
    PlacementFacts f = Booklet(1, 3, 0);
    f.manualDuplex = true;
    f.firstPageOnly = c.firstOnly;
    f.position1Page = c.position1;
    f.position2Page = c.position2;
    f.orientation = c.orientation;
    EXPECT_EQ(Choice(f), c.expected) << c.firstOnly << " " << c.position1 << " " << c.position2;
  }
}

TEST(WatermarkPlacement, LineText) {
  PlacementFacts f = Booklet(1, 8, 0);
  f.cellFlags = 3;
  kv::Fragment line;
  kv::ComposePlacementLine(kv::ChooseWatermarkPlacement(f), line);
  EXPECT_EQ(line.View(),
            "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast VxwatermarkPosition1 "
            "Vxwatermarkshow  VXDrawWaterMarkFirst VXWMAngleForLandscape VXWatermarklast "
            "VxwatermarkPosition2 Vxwatermarkshow \r\n");
  f.cellFlags = 0;
  kv::Fragment empty;
  kv::ComposePlacementLine(kv::ChooseWatermarkPlacement(f), empty);
  EXPECT_EQ(empty.View(), "\r\n");
}

}  // namespace
