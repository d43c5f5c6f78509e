// How the core splits the watermark text around the escapes a page sends while it is drawn.
#include "host/core/page_escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an escape that the page sends after `glyphs` characters of the watermark have been drawn;
// every other field keeps its default.
host::JobEscape At(ULONG escape, size_t glyphs) {
  host::JobEscape e;
  e.escape = escape;
  e.afterWatermarkGlyphs = glyphs;
  return e;
}

// Each case gives the pieces of "DRAFT" drawn in turn and the escape numbers sent after each
// piece. Escapes are placed by their counts, not by their list order: 4118 at 4 and 4117 at 1 give
// "D", "RAF", "T". Counts of five or more fall after the last piece. 3885 at 3 cuts the text to
// "DRA", leaves out the later 4118 and sets `ended`.
TEST(WatermarkTextParts, PiecesBetweenTheEscapes) {
  struct Case {
    const char* name;
    std::vector<host::JobEscape> escapes;
    std::vector<std::u16string> texts;
    std::vector<std::vector<ULONG>> escapesAfter;
    bool ended;
  } cases[] = {
      {"no escapes: the text in one call", {}, {u"DRAFT"}, {{}}, false},
      {"an escape at the page start only",
       {host::JobEscape{4118, {}, 0, {}}},
       {u"DRAFT"},
       {{}},
       false},
      {"an escape in the middle", {At(4118, 3)}, {u"DRA", u"FT"}, {{4118}, {}}, false},
      {"the end of the capture stops the text",
       {At(3885, 3), At(4118, 4)},
       {u"DRA"},
       {{3885}},
       true},
      {"in the order of their counts",
       {At(4118, 4), At(4117, 1)},
       {u"D", u"RAF", u"T"},
       {{4117}, {4118}, {}},
       false},
      {"before the first character", {At(3885, 0)}, {u""}, {{3885}}, true},
      {"two at one place, past the end",
       {At(4118, 9), At(4117, 5)},
       {u"DRAFT"},
       {{4117, 4118}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::JobPage page;
    page.escapes = c.escapes;
    // Starting from the opposite of the expected value makes the check fail if WatermarkTextParts
    // never writes `ended`.
    bool ended = !c.ended;
    const auto parts = host::WatermarkTextParts(u"DRAFT", page, &ended);
    EXPECT_EQ(ended, c.ended);
    ASSERT_EQ(parts.size(), c.texts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].text, c.texts[i]) << i;
      std::vector<ULONG> sent;
      // The parts point at entries of page.escapes, so only their escape numbers are compared.
      for (const host::JobEscape* e : parts[i].escapesAfter) sent.push_back(e->escape);
      EXPECT_EQ(sent, c.escapesAfter[i]) << i;
    }
  }
}

}  // namespace
