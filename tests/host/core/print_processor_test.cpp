// The print processor's reading of the job-settings record and its order of sheet sides and
// passes.
#include "host/core/print_processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using host::PlanPasses;
using host::PrintPlan;
using host::ProcessorSettings;

// A side as "upper/lower" for booklets or the page for others; 0 stands for a blank page.
std::vector<std::vector<uint32_t>> Sides(const host::PrintPass& pass, uint32_t pages) {
  std::vector<std::vector<uint32_t>> out;
  for (const auto& side : pass.sides) {
    std::vector<uint32_t> cells;
    for (uint32_t p : side.pages) cells.push_back(p <= pages ? p : 0);
    out.push_back(cells);
  }
  return out;
}

using Cells = std::vector<std::vector<uint32_t>>;

TEST(PrintProcessorPlan, BookletSidesInBookletOrder) {
  // {Position1 (upper half, the right one as the sheet is read), Position2 (lower, left)}.
  const struct {
    uint32_t booklet, pages;
    Cells sides;
  } cases[] = {
      {1, 8, {{1, 8}, {7, 2}, {3, 6}, {5, 4}}},
      {1, 5, {{1, 0}, {0, 2}, {3, 0}, {5, 4}}},
      // Read right to left, the first page is the front's left half.
      {2, 8, {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
      {2, 5, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
      {1, 2, {{1, 0}, {0, 2}}},
  };
  for (const auto& c : cases) {
    ProcessorSettings s;
    s.booklet = c.booklet;
    const PrintPlan plan = PlanPasses(s, c.pages, 1);
    ASSERT_EQ(plan.passes.size(), 1u);
    EXPECT_EQ(Sides(plan.passes[0], c.pages), c.sides) << c.booklet << " " << c.pages;
    for (size_t i = 0; i < plan.passes[0].sides.size(); ++i) {
      EXPECT_TRUE(plan.passes[0].sides[i].booklet);
      EXPECT_EQ(plan.passes[0].sides[i].side, i + 1);
    }
    EXPECT_TRUE(plan.notes.empty());
    EXPECT_FALSE(plan.manualDuplex);
  }
}

TEST(PrintProcessorPlan, ManualDuplexPassesTurnWholeSides) {
  const struct {
    const char* what;
    bool evenFirst, faceUp;
    uint32_t pages, perSide;
    Cells first, second;
  } cases[] = {
      {"even first", true, false, 5, 1, {{2}, {4}, {0}}, {{1}, {3}, {5}}},
      {"odd first", false, false, 5, 1, {{1}, {3}, {5}}, {{2}, {4}, {0}}},
      {"even pages", true, false, 4, 1, {{2}, {4}}, {{1}, {3}}},
      // Face up, the first pass runs backwards so the turned stack starts with the first sheet.
      {"face up", true, true, 5, 1, {{0}, {4}, {2}}, {{1}, {3}, {5}}},
      // 2-up: a side is two pages; the last one is filled with blank pages.
      {"2-up", true, false, 5, 2, {{3}, {4}, {0}, {0}}, {{1}, {2}, {5}, {0}}},
  };
  for (const auto& c : cases) {
    ProcessorSettings s;
    s.manualDuplex = 1;
    s.evenFirst = c.evenFirst;
    s.faceUp = c.faceUp;
    const PrintPlan plan = PlanPasses(s, c.pages, c.perSide);
    ASSERT_EQ(plan.passes.size(), 2u) << c.what;
    EXPECT_TRUE(plan.manualDuplex);
    EXPECT_EQ(Sides(plan.passes[0], c.pages), c.first) << c.what;
    EXPECT_EQ(Sides(plan.passes[1], c.pages), c.second) << c.what;
    EXPECT_TRUE(plan.notes.empty()) << c.what;
  }
}

TEST(PrintProcessorPlan, ManualDuplexBookletTurnsTheBookletSides) {
  ProcessorSettings s;
  s.manualDuplex = 1;
  s.evenFirst = true;
  s.booklet = 1;
  const PrintPlan plan = PlanPasses(s, 5, 1);
  ASSERT_EQ(plan.passes.size(), 2u);
  EXPECT_EQ(Sides(plan.passes[0], 5), (Cells{{0, 2}, {5, 4}}));
  EXPECT_EQ(Sides(plan.passes[1], 5), (Cells{{1, 0}, {3, 0}}));
}

TEST(PrintProcessorPlan, OneSideJobsFallBackToOnePass) {
  ProcessorSettings booklet;
  booklet.booklet = 1;
  PrintPlan plan = PlanPasses(booklet, 1, 1);
  ASSERT_EQ(plan.passes.size(), 1u);
  EXPECT_EQ(Sides(plan.passes[0], 1), (Cells{{1, 0}}));
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_NE(plan.notes[0].find("booklet of 1 page"), std::string::npos) << plan.notes[0];

  ProcessorSettings duplex;
  duplex.manualDuplex = 1;
  duplex.evenFirst = true;
  for (uint32_t perSide : {1u, 4u}) {
    plan = PlanPasses(duplex, 1, perSide);
    ASSERT_EQ(plan.passes.size(), 1u);
    EXPECT_TRUE(plan.manualDuplex);  // still told its state, as a second pass
    EXPECT_EQ(Sides(plan.passes[0], 1), (Cells{{1}}));
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].find("one pass, without the dialog"), std::string::npos);
  }
  // No pages at all: nothing to print and nothing to say.
  plan = PlanPasses(ProcessorSettings{}, 0, 1);
  ASSERT_EQ(plan.passes.size(), 1u);
  EXPECT_TRUE(plan.passes[0].sides.empty());
}

TEST(PrintProcessorRecord, FieldsAtTheirOffsets) {
  std::vector<BYTE> record(host::kJobSettingsRecordBytes, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(record.data() + at, &v, 4); };
  put(16, 2);
  put(1676, 1);
  put(1692, 5);  // the second face-up field counts when non-zero
  put(1696, 1);
  put(1700, 1);
  put(5580, 1);
  ProcessorSettings s = host::ReadJobSettingsRecord(record.data(), record.size());
  EXPECT_EQ(s.booklet, 2u);
  EXPECT_EQ(s.manualDuplex, 1u);
  EXPECT_TRUE(s.faceUp);
  EXPECT_TRUE(s.evenFirst);
  EXPECT_TRUE(s.modalDialog);
  EXPECT_EQ(s.simplexMultipage, 1u);
  put(1692, 0);
  put(1680, 2);  // the first face-up field only as 1
  EXPECT_FALSE(host::ReadJobSettingsRecord(record.data(), record.size()).faceUp);
  // A record cut short reads as zeros where it ends.
  s = host::ReadJobSettingsRecord(record.data(), 1000);
  EXPECT_EQ(s.booklet, 2u);
  EXPECT_EQ(s.manualDuplex, 0u);
  EXPECT_EQ(host::ReadJobSettingsRecord(nullptr, 0).booklet, 0u);
}

TEST(PrintProcessorRecord, ManualDuplexStateBytes) {
  ProcessorSettings s;
  s.manualDuplex = 1;
  s.simplexMultipage = 1;
  const auto in = host::ManualDuplexState(s, 2, true, false);
  auto get = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, in.data() + at, 4);
    return v;
  };
  EXPECT_EQ(get(28), 1u);
  EXPECT_EQ(in[32] | in[33] << 8, 2);
  EXPECT_EQ(get(40), 1u);
  EXPECT_EQ(get(44), 0u);
  EXPECT_EQ(get(52), 0u);
  EXPECT_EQ(get(56), 1u);
  EXPECT_EQ(host::ManualDuplexState(s, 1, false, true)[44], 1);
}

}  // namespace
