// The watermark patterns and the tables that choose them, as printers have always received them.
#include "decoration/watermark_patterns.h"

#include <cstddef>

namespace kv {

namespace {

// Pattern id n is entry n-1, and its four row strings are copied as they stand into the mask data
// that ComposeWatermarkPieceB writes. The array is sized by kPatternCount, so any entry left out
// of the initializer would be an empty row set.
const PatternRows kPatterns[kPatternCount] = {
    {{"fb fb ff ff ff ff 9f 9f", "9f 9f ff ff ff ff f9 f9", "fb fb ff ff ff ff 9f 9f",
      "9f 9f ff ff ff ff f9 f9"}},  // Q01
    {{"f0 ff f1 ff 9f ff 0f ff", "0f ff 1f ff f9 ff f0 ff", "f0 ff f1 ff 9f ff 0f ff",
      "0f ff 1f ff f9 ff f0 ff"}},  // Q02
    {{"f9 f9 ff ff ff ff 9f 9f", "9f 9f bf ff ff ff f9 f9", "f9 f9 ff ff ff ff 9f 9f",
      "9f 9f bf bf ff ff f9 f9"}},  // Q03
    {{"f0 f0 f9 f1 9f 9f 0f 0f", "0f 0f 1f 1f f9 f9 f0 f0", "f0 f0 f1 f1 9f 9f 0f 0f",
      "0f 0f 1f 1f f9 f9 f0 f0"}},  // Q04
    {{"f1 f1 f9 f9 bf ff 1f 1f", "1f 1f 9f 9f ff ff f1 f1", "f1 f1 f9 f9 ff bf 1f 1f",
      "1f 1f 9f 9f ff ff f1 f1"}},  // Q05
    {{"f0 f0 e0 e0 0e 0f 0f 0f", "0f 0f 0e 0e f0 f0 f0 f0", "f0 f0 e0 e0 0f 0f 0f 0f",
      "0f 0f 0e 0e f0 f0 f0 f0"}},  // Q06
    {{"f0 f0 60 60 06 06 0e 0e", "0f 0f 0f 0f 60 60 e0 f0", "f0 f0 60 60 06 06 0e 0e",
      "0f 0f 06 06 60 60 f0 f0"}},  // Q07
    {{"e0 e0 60 60 00 00 06 0e", "0e 0e 06 06 00 00 e0 e0", "e0 e0 60 60 00 00 0e 06",
      "0e 0e 06 06 00 00 e0 e0"}},  // Q08
    {{"60 60 00 00 00 00 06 06", "04 06 00 00 00 00 60 60", "60 60 00 00 00 00 06 06",
      "04 04 00 00 00 00 60 60"}},  // Q09
    {{"00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00",
      "00 00 00 00 00 00 00 00"}},  // Q10
    {{"fe ff ff ff ff ff ff ff", "ff ff ff ff ff ff ff fe", "fe ff ff ff ff ff ff ff",
      "ff ff ff ff ff ff ff fe"}},  // Q11
    {{"fb ff ff ff ff ff ff ff", "ff ff ff ff ff ff ff fb", "fb ff ff ff ff ff ff ff",
      "ef ff ff ff ff ff ff fb"}},  // Q12
    {{"f0 f0 ff ff ff ff 9f 9f", "9f 9f ff ff ff ff f9 f9", "fb fb ff ff ff ff 9f 9f",
      "0f 0f ff ff ff ff f0 f0"}},  // Q13
    {{"f8 f8 f9 f9 bf ff 3f 3f", "3f 3f 9f 9f ff ff f8 f8", "f8 f8 f9 f9 bf ff 3f 3f",
      "3f 3f 9f 9f ff ff f8 f8"}},  // Q14
    {{"f9 f9 f1 f1 9f 9f 3f 3f", "3f 3f 1f 1f f9 f9 f9 f9", "f9 f9 f1 f1 9f 9f 3f 3f",
      "3f 3f 1f 1f f9 f9 f9 f9"}},  // Q15
    {{"f0 f0 f1 f1 9f 9f 0e 0e", "0e 0e 1f 1f f1 f1 f0 f0", "f0 f0 f1 f1 9f 9f 0e 0e",
      "0e 0e 1f 1f f1 f1 f0 f0"}},  // Q16
    {{"f8 f8 f9 f1 9f 9f 0e 0e", "0e 0e 1f 1f f9 f9 f8 f8", "f8 f8 f1 f1 9f 9f 0e 0e",
      "0e 0e 1f 1f f9 f9 f8 f8"}},  // Q17
    {{"fb fd ff ff ff ff bf 9f", "bf 9f ff ff ff ff fb f9", "fb fd ff ff ff ff bf 9f",
      "bf 9f ff ff ff ff fb f9"}},  // Q18
    {{"fe ff ff ff fd ff ef ff", "ef ff ff ff ff ff fe ff", "fe ff ff ff fd ff ef ff",
      "ef ff ff ff ff ff fe ff"}},  // Q19
    {{"fb ff ff ff ff ff 9f ff", "9f ff ff ff ff ff f9 ff", "fb ff ff ff ff ff 9f ff",
      "9f ff ff ff ff ff f9 ff"}},  // Q20
    {{"ff ff ff ff ff ff ff ff", "f0 ff ff ff ff ff ff ff", "ff ff ff ff ff ff ff ff",
      "ff ff ff ff ff ff ff ff"}},  // Q21
    {{"fb ff ff ff f8 ff ff ff", "bf ff ff ff 7f ff ff ff", "fb ff ff ff f8 ff ff ff",
      "bf ff ff ff 7f ff ff ff"}},  // Q22
    {{"fe ff ff ff fd ff ef ff", "ef ff ff ff bf ff fe ff", "fe ff ff ff fd ff ef ff",
      "ef ff ff ff bf ff fe ff"}},  // Q23
    {{"fb ff ff ff f8 ff ff ff", "bf ff ff ff bf ff ff ff", "fb ff ff ff f8 ff ff ff",
      "bf ff ff ff bf ff ff ff"}},  // Q24
    {{"fe ff ff ff f9 ff ef ff", "ef ff ff ff 9f ff fe ff", "fe ff ff ff f9 ff ef ff",
      "ef ff ff ff 9f ff fe ff"}},  // Q25
    {{"f1 f1 fb fb bf ff 1f 1f", "1f 1f 9f 9f ff ff f1 f1", "f1 f1 fb fb bf ff 1f 1f",
      "1f 1f 9f 9f ff ff f1 f1"}},  // Q26
    {{"ff ff 04 ff ff ff ff ff", "40 ff ff ff ff ff ff ff", "ff ff ff ff ff ff ff ff",
      "ff ff ff ff ff ff ff ff"}},  // Q27
    {{"f0 f0 f9 f1 bf bf 0f 0f", "0f 0f 1f 1f f9 f9 f0 f0", "f0 f0 f1 f1 bf bf 0f 0f",
      "0f 0f 1f 1f f9 f9 f0 f0"}},  // Q28
    {{"f9 f9 9f fe ef 9f f9 9f", "9f f9 9f fe ef f9 9f f9", "f9 f9 9f fe ef 9f f9 9f",
      "9f f9 9f fe ef f9 9f f9"}},  // Q29
    {{"f4 f4 f9 f1 9f 9f 4f 4f", "bf 1f fb 1f f9 f9 f1 fb", "f4 f4 f9 f1 9f 9f 4f 4f",
      "bf 1f fb 1f f9 f9 f1 fb"}},  // Q30
    {{"f4 f1 f9 f1 9f 9f 1f 4f", "bf 1f fb 1f f9 f9 f1 fb", "f4 f1 f9 f1 9f 9f 1f 4f",
      "bf 1f fb 1f f9 f9 f1 fb"}},  // Q31
    {{"ff ff 00 00 ff ff ff ff", "00 ff ff ff ff ff ff 00", "ff ff 00 00 ff ff ff ff",
      "00 ff ff ff ff ff ff 00"}},  // Q32
    {{"f0 ff f1 ff 04 ff 0f ff", "0f ff 1f ff 40 ff f0 ff", "f0 ff f1 ff 04 ff 0f ff",
      "0f ff 1f ff 40 ff f0 ff"}},  // Q33
    {{"ff ff 00 00 ff ff ff ff", "00 ff 00 00 ff ff ff 00", "ff ff 00 00 ff ff ff ff",
      "00 ff 00 00 ff ff ff 00"}},  // Q34
    {{"e0 e0 60 60 06 00 06 0e", "0e 0e 06 06 60 00 e0 e0", "e0 e0 60 60 06 00 06 0e",
      "0e 0e 06 06 60 00 e0 e0"}},  // Q35
    {{"00 1f 00 00 00 1f f1 00", "00 00 00 00 00 1f f1 00", "00 f1 00 00 00 1f f1 00",
      "00 f4 00 00 00 1f f1 00"}},  // Q36
    {{"e0 e0 60 60 06 00 06 0e", "0e 0e 06 06 00 00 e0 e0", "e0 e0 60 60 06 00 06 0e",
      "0e 0e 06 06 00 00 e0 e0"}},  // Q37
    {{"00 00 60 60 06 06 00 00", "00 00 00 00 00 00 04 04", "00 00 00 00 00 00 04 04",
      "04 04 00 00 00 00 00 06"}},  // Q38
};

// Columns: 1, 2, 4, 6, 9 and 16 pages per sheet.
constexpr std::size_t kColumns = 6;

// Maps the effective pages per sheet to a column of the tables below. Any count not listed, such
// as 1, 0, 3 or 8, falls to column 0, the one-page column. For example, 9 gives column 4 and 16
// gives column 5, which the colour family also checks to pick its 16-up values.
std::size_t ColumnOf(uint32_t pagesPerSheet) {
  switch (pagesPerSheet) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 6:
      return 3;
    case 9:
      return 4;
    case 16:
      return 5;
    default:
      return 0;
  }
}

// A pattern id at 300 dpi, at 600 dpi and at any other resolution.
struct ByResolution {
  // Pattern ids, 1 to 38, for each resolution class.
  uint8_t dpi300, dpi600, other;
  // Dpi600 has its own field, while Other covers every print quality that is neither exactly 300
  // nor exactly 600.
  int For(ResolutionClass r) const {
    return r == ResolutionClass::Dpi300 ? dpi300 : r == ResolutionClass::Dpi600 ? dpi600 : other;
  }
};

// Levels 0 to 7, then one row for 8 and above.
const ByResolution kMonochrome[9][kColumns] = {
    {{1, 11, 1}, {1, 12, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}},
    {{3, 3, 3}, {3, 3, 3}, {1, 3, 3}, {1, 3, 3}, {3, 3, 3}, {4, 4, 4}},
    {{5, 5, 5}, {13, 13, 13}, {13, 13, 13}, {3, 3, 3}, {3, 4, 4}, {5, 5, 5}},
    {{4, 4, 4}, {5, 5, 5}, {5, 4, 4}, {5, 4, 4}, {4, 4, 4}, {4, 4, 4}},
    {{6, 6, 6}, {14, 14, 14}, {4, 15, 6}, {10, 16, 10}, {6, 4, 6}, {6, 6, 6}},
    {{7, 7, 7}, {4, 4, 4}, {4, 4, 4}, {4, 8, 4}, {4, 17, 4}, {4, 8, 4}},
    {{8, 8, 8}, {4, 4, 4}, {4, 4, 4}, {7, 6, 10}, {8, 10, 10}, {7, 10, 10}},
    {{9, 9, 9}, {9, 8, 9}, {4, 7, 9}, {7, 7, 7}, {9, 7, 9}, {9, 9, 9}},
    {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 10}},
};

// Levels 0 to 8, then one row for the levels above.
const ByResolution kIntegerSpace[10][kColumns] = {
    {{1, 1, 1}, {1, 18, 1}, {19, 20, 1}, {1, 20, 1}, {1, 20, 1}, {21, 22, 1}},
    {{3, 3, 3}, {3, 1, 3}, {23, 18, 3}, {3, 3, 3}, {3, 1, 3}, {21, 24, 3}},
    {{5, 5, 5}, {5, 5, 5}, {25, 1, 5}, {5, 26, 5}, {5, 5, 5}, {27, 2, 5}},
    {{4, 4, 4}, {4, 28, 4}, {29, 5, 4}, {30, 5, 4}, {31, 4, 4}, {27, 2, 4}},
    {{6, 6, 6}, {6, 6, 6}, {4, 4, 4}, {6, 6, 6}, {6, 6, 6}, {32, 33, 6}},
    {{7, 7, 7}, {7, 7, 7}, {7, 6, 7}, {7, 7, 7}, {7, 7, 7}, {34, 33, 7}},
    {{8, 8, 8}, {8, 8, 8}, {35, 8, 8}, {8, 8, 8}, {8, 8, 8}, {36, 37, 8}},
    {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}},
    {{38, 38, 38}, {38, 38, 38}, {38, 38, 38}, {38, 38, 38}, {38, 38, 38}, {38, 38, 38}},
    {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}},
};

// By level 0 to 8 (above 8: the last row); the second id applies at 16 pages per sheet.
struct ColourRow {
  // `id` serves every column except the 16-pages-per-sheet column (column 5), which takes `at16`.
  // Resolution plays no part in the colour family.
  uint8_t id, at16;
};
// Ten rows, where levels 9 and above all read the last row. For example, level 1 gives pattern 4
// at 16 pages per sheet and pattern 3 at any other count.
const ColourRow kColour[10] = {
    {1, 2}, {3, 4}, {5, 5}, {4, 4}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {3, 3},
};

// The monochrome step: the value at 300 dpi and at any other resolution. Levels 0 to 7, then
// one row for 8 and above.
struct StepCell {
  // The steps are kept as text so they reach the job exactly as written here, with no float
  // formatting. Dpi600 reads `other`, the same as every non-300 resolution.
  std::string_view dpi300, other;
};
// Nine rows, with any level of 8 and above clamped to row 8. For example, level 2 at 2 pages per
// sheet and 600 dpi reads row 2, column 1, and returns "1.4".
const StepCell kMonochromeStep[9][kColumns] = {
    {{"2", "1"}, {"2", "1.25"}, {"1.8", "2"}, {"2.5", "2.25"}, {"3", "2.25"}, {"3.6", "3.6"}},
    {{"2", "2"}, {"2", "2"}, {"1.75", "2"}, {"2.3", "2"}, {"2", "2"}, {"3.5", "3.5"}},
    {{"2", "2"}, {"1.35", "1.4"}, {"1", "1"}, {"1.5", "1.45"}, {"1.65", "2.25"}, {"1.65", "2.5"}},
    {{"2", "2"},
     {"1.4", "1.4"},
     {"1.75", "2.25"},
     {"1.75", "2.35"},
     {"2.35", "2.25"},
     {"3", "2.5"}},
    {{"2", "2"},
     {"1.35", "1.5"},
     {"1.75", "1.65"},
     {"2.35", "2.4"},
     {"2.35", "2.3"},
     {"2.5", "2.75"}},
    {{"2", "2"}, {"1.25", "2"}, {"1.7", "2"}, {"2", "2.25"}, {"2", "2"}, {"2.4", "2.75"}},
    {{"2", "2"}, {"1", "1.35"}, {"1.65", "1.5"}, {"2", "2"}, {"2", "2.5"}, {"1.65", "2.5"}},
    {{"2", "2"}, {"2", "2"}, {"1", "1.5"}, {"1.35", "2"}, {"2", "1.65"}, {"2", "2"}},
    {{"2", "2"}, {"2", "2"}, {"2", "2"}, {"2", "2"}, {"2", "2"}, {"2", "2"}},
};

}  // namespace

// The match is exact, so 1200, 0 or a negative print quality all count as Other.
ResolutionClass ResolutionClassOf(int32_t printQuality) {
  return printQuality == 300   ? ResolutionClass::Dpi300
         : printQuality == 600 ? ResolutionClass::Dpi600
                               : ResolutionClass::Other;
}

// Ids outside 1 to 38, including 0 and negatives, give the first pattern instead of indexing past
// the array. For example, id 39 returns kPatterns[0].
const PatternRows& PatternById(int id) {
  return kPatterns[id >= 1 && id <= kPatternCount ? id - 1 : 0];
}

// The row limit depends on the family: colour and integer space clamp the level at 9, monochrome
// at 8. For example, Monochrome at level 4, 4 pages per sheet and 600 dpi reads kMonochrome[4][2]
// = {4, 15, 6} and returns 15.
int WatermarkPatternId(PatternFamily family, uint32_t level, uint32_t pagesPerSheet,
                       ResolutionClass resolution) {
  const std::size_t column = ColumnOf(pagesPerSheet);
  switch (family) {
    case PatternFamily::Colour: {
      const ColourRow& row = kColour[level < 9 ? level : 9];
      return column == 5 ? row.at16 : row.id;
    }
    case PatternFamily::IntegerSpace:
      // Any level of 9 or more reads the last integer-space row, which gives 3 in every column and
      // at every resolution.
      return kIntegerSpace[level < 9 ? level : 9][column].For(resolution);
    case PatternFamily::Monochrome:
    // Any family value not named above is treated as monochrome.
    default:
      return kMonochrome[level < 8 ? level : 8][column].For(resolution);
  }
}

// The returned views refer to string literals or the static step table, so they stay valid after
// the call. The result becomes both the X and the Y step of the pattern.
std::string_view WatermarkStepValue(PatternFamily family, uint32_t level, uint32_t pagesPerSheet,
                                    ResolutionClass resolution) {
  const std::size_t column = ColumnOf(pagesPerSheet);
  switch (family) {
    case PatternFamily::IntegerSpace:
      // The integer-space family ignores level, column and resolution.
      return "2";
    case PatternFamily::Colour:
      // Only the 16-up column at levels 0 and 1 departs from "1". For example, colour level 0
      // gives "3.6" at 16 pages per sheet but "1" at 9.
      if (column == 5 && level == 0) return "3.6";
      if (column == 5 && level == 1) return "3.5";
      return "1";
    case PatternFamily::Monochrome:
    default: {
      const StepCell& cell = kMonochromeStep[level < 8 ? level : 8][column];
      // 600 dpi and any other resolution share the `other` value, so only exactly 300 dpi reads
      // `dpi300`.
      return resolution == ResolutionClass::Dpi300 ? cell.dpi300 : cell.other;
    }
  }
}

}  // namespace kv
