// The halftone patterns the watermark text is painted through: which pattern and which tile
// step a page gets, by pattern family, density level, pages per sheet and resolution.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

enum class PatternFamily { Monochrome, Colour, IntegerSpace };

// 300, 600, or anything else.
enum class ResolutionClass { Dpi300, Dpi600, Other };
ResolutionClass ResolutionClassOf(int32_t printQuality);

// The four rows of a pattern, each eight two-digit hexadecimal bytes separated by blanks.
struct PatternRows {
  std::string_view rows[4];
};

// Pattern ids run from 1 to 38.
inline constexpr int kPatternCount = 38;
const PatternRows& PatternById(int id);

// The pattern id for a page: `level` is the density (0 lightest), `pagesPerSheet` the
// effective pages per sheet (1, 2, 4, 6, 9 or 16; anything else counts as 1).
int WatermarkPatternId(PatternFamily family, uint32_t level, uint32_t pagesPerSheet,
                       ResolutionClass resolution);

// The tile step v of "/XStep v /YStep v", written as the printers expect it ("2", "1.25").
std::string_view WatermarkStepValue(PatternFamily family, uint32_t level, uint32_t pagesPerSheet,
                                    ResolutionClass resolution);

}  // namespace kv
