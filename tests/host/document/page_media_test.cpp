// Where a document page goes: the media it asks for, the sheet that follows and how the page is
// placed on it, for the job's sheets, fit-to-paper, N-up and media that cannot be honoured.
#include "host/document/page_media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Form sizes in points. The document's media in Header are whole-point sizes, so a match such as
// 595 x 842 to A4 relies on MatchForm's tolerance.
const std::vector<host::FormSize> kForms = {
    {"A4", 595.28, 841.89}, {"A3", 841.89, 1190.55}, {"A5", 419.53, 595.28}, {"Letter", 612, 792}};

// Built fresh for each call so no case sees another's changes. Flat has a zero height and Back a
// negative width; these feed the rows that warn a media is not a page size.
host::DscHeader Header() {
  host::DscHeader h;
  h.media = {{"A4", 595, 842},  {"A4L", 842, 595}, {"A3", 842, 1191},
             {"Odd", 500, 500}, {"Flat", 595, 0},  {"Back", -595, 842}};
  return h;
}

host::DscPageHead Named(const std::string& name) {
  host::DscPageHead head;
  head.mediaName = name;
  return head;
}
// Stands for a /PageSize in the page's setup. The size is carried together with hasPageSize set.
host::DscPageHead Sized(double w, double h) {
  host::DscPageHead head;
  head.hasPageSize = true;
  head.pageSize[0] = w;
  head.pageSize[1] = h;
  return head;
}
// A page bounding box. The rows show that one at the origin with a form's size gives an own sheet,
// while one away from the origin, or one smaller than any form, leaves the page on the job's
// paper.
host::DscPageHead Boxed(double x0, double y0, double x1, double y1) {
  host::DscPageHead head;
  head.hasBox = true;
  head.box[0] = x0, head.box[1] = y0, head.box[2] = x1, head.box[3] = y1;
  return head;
}

// One row of the table. The page's head and the job's paper flags go in, then come the expected
// placement, with sheet sizes and offsets in points.
struct Case {
  const char* name;
  host::DscPageHead head;
  bool landscape, nup, fit;
  bool ownSheet;
  double sheetW, sheetH, scale, x, y;
  const char* warning;  // in what is said, empty for nothing
};

TEST(PageMedia, EachPageGetsTheSheetItAsksForOrIsScaledWholeIntoTheJobsPaper) {
  // Expected sheet whenever the page does not get a sheet of its own.
  const double a4w = 595.28, a4h = 841.89;
  // Scaled rows take the smaller of the two ratios and centre the rest. A3 into A4 gives
  // min(595.28/842, 841.89/1191) = 0.70688 and x = (595.28 - 842 * 0.70688) / 2 = 0.045. A wide
  // 842 x 595 cell gives 0.70698 and y = (841.89 - 595 * 0.70698) / 2 = 210.617. At scale 1 the
  // same centring gives A4's 0.14 and -0.055.
  const Case cases[] = {
      {"asks for nothing", {}, false, false, false, false, a4w, a4h, 1, 0, 0, ""},
      {"the job's own paper", Named("A4"), false, false, false, false, a4w, a4h, 1, 0.14, -0.055,
       ""},
      {"A3 of its own", Named("A3"), false, false, false, true, 842, 1191, 1, 0, 0, ""},
      {"A4 landscape of its own", Named("A4L"), false, false, false, true, 842, 595, 1, 0, 0, ""},
      {"landscape page, landscape job", Named("A4L"), true, false, false, false, a4h, a4w, 1,
       -0.055, 0.14, ""},
      {"portrait page, landscape job", Named("A4"), true, false, false, true, 595, 842, 1, 0, 0,
       ""},
      {"setup's /PageSize wins", Sized(420, 595), false, false, false, true, 420, 595, 1, 0, 0, ""},
      {"box of a form at the origin", Boxed(0, 0, 612, 792), false, false, false, true, 612, 792, 1,
       0, 0, ""},
      {"box of the marks only", Boxed(0, 0, 300, 400), false, false, false, false, a4w, a4h, 1, 0,
       0, ""},
      {"box away from the origin", Boxed(10, 10, 622, 802), false, false, false, false, a4w, a4h, 1,
       0, 0, ""},
      {"A3 fit into A4", Named("A3"), false, false, true, false, a4w, a4h, 0.70688, 0.045, 0, ""},
      {"A5 fit into A4 grows", Sized(420, 595), false, false, true, false, a4w, a4h, 1.41494, 0.502,
       0, ""},
      {"landscape fit keeps its orientation", Named("A4L"), false, false, true, true, a4h, a4w, 1,
       -0.055, 0.14, ""},
      {"N-up cell takes A3 scaled", Named("A3"), false, true, false, false, a4w, a4h, 0.70688,
       0.045, 0, ""},
      {"N-up cell takes a wide page scaled", Named("A4L"), false, true, false, false, a4w, a4h,
       0.70698, 0, 210.617, ""},
      {"no form matches", Named("Odd"), false, false, false, false, a4w, a4h, 1.19056, 0, 123.305,
       "no form matches its media of 500 x 500 points (%%PageMedia: Odd)"},
      {"unknown medium name", Named("Huge"), false, false, false, false, a4w, a4h, 1, 0, 0,
       "%%PageMedia: Huge is not a medium of the document's %%DocumentMedia:; it is left aside"},
      {"zero size", Named("Flat"), false, false, false, false, a4w, a4h, 1, 0, 0,
       "its media of 595 x 0 points (%%PageMedia: Flat) is not a page size"},
      {"negative size", Sized(-595, 842), false, false, false, false, a4w, a4h, 1, 0, 0,
       "its media of -595 x 842 points (/PageSize in the page's setup) is not a page size"},
      {"under a point", Sized(0.001, 842), false, false, true, false, a4w, a4h, 1, 0, 0,
       "is not a page size; the page takes the job's paper"},
      {"not a number", Sized(std::nan(""), 842), false, false, false, false, a4w, a4h, 1, 0, 0,
       "is not a page size"},
      {"negative medium", Named("Back"), false, false, true, false, a4w, a4h, 1, 0, 0,
       "is not a page size; the page takes the job's paper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::JobPaper paper;
    paper.landscape = c.landscape;
    paper.severalPerSheet = c.nup;
    paper.fitToPaper = c.fit;
    std::vector<std::string> said;
    // Page number 3 appears in each warning's prefix. The empty third argument holds the
    // document's defaults, so only the page head and the header decide.
    const host::PagePlacement p = host::PlacePage(c.head, Header(), {}, paper, kForms, 3,
                                                  [&](const std::string& w) { said.push_back(w); });
    EXPECT_EQ(p.ownSheet, c.ownSheet);
    EXPECT_NEAR(p.sheetWidthPt, c.sheetW, 0.01);
    EXPECT_NEAR(p.sheetHeightPt, c.sheetH, 0.01);
    EXPECT_NEAR(p.scale, c.scale, 1e-4);
    EXPECT_NEAR(p.x, c.x, 0.01);
    EXPECT_NEAR(p.y, c.y, 0.01);
    if (std::string(c.warning).empty()) {
      // The streamed operand is evaluated only when the expectation fails, so front() is never
      // called on an empty vector.
      EXPECT_TRUE(said.empty()) << said.front();
    } else {
      // Exactly one warning, checked by a prefix test (rfind at 0) and then by substring, so the
      // text between them may vary.
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].rfind("page 3: ", 0), 0u) << said[0];
      EXPECT_NE(said[0].find(c.warning), std::string::npos) << said[0];
    }
  }
}

// A page that names no medium takes the document's default one; a form matches in either
// orientation and within a few points, never a size merely near it.
TEST(PageMedia, DefaultMediumAndFormMatching) {
  // An empty page head falls back to the defaults head, whose A3 resolves through the header's
  // media list to 842 x 1191.
  const host::PagePlacement p =
      host::PlacePage({}, Header(), Named("A3"), host::JobPaper{}, kForms, 1, {});
  EXPECT_TRUE(p.ownSheet);
  EXPECT_EQ(p.sheetHeightPt, 1191);
  EXPECT_NE(p.asked.find("the document's default %%PageMedia: A3"), std::string::npos) << p.asked;
  // The document's setup's /PageSize comes before its default %%PageMedia:, a page's own
  // medium before both.
  host::DscPageHead defaults = Named("A3");
  defaults.hasPageSize = true;
  defaults.pageSize[0] = 612;
  defaults.pageSize[1] = 792;
  // With both set in the defaults, /PageSize's 612 x 792 wins over the defaults' A3.
  const host::PagePlacement letter =
      host::PlacePage({}, Header(), defaults, host::JobPaper{}, kForms, 1, {});
  EXPECT_TRUE(letter.ownSheet);
  EXPECT_EQ(letter.sheetWidthPt, 612);
  EXPECT_NE(letter.asked.find("/PageSize in the document's setup"), std::string::npos);
  // The page's own A4L overrides both defaults, giving 842 x 595.
  const host::PagePlacement own =
      host::PlacePage(Named("A4L"), Header(), defaults, host::JobPaper{}, kForms, 1, {});
  EXPECT_EQ(own.sheetWidthPt, 842);
  EXPECT_EQ(own.sheetHeightPt, 595);
  // Last the document's own media, when a form has its size.
  host::DscHeader a3 = Header();
  // Header-level media size, reached only when neither the page nor the defaults give one.
  a3.mediaWidthPt = 842;
  a3.mediaHeightPt = 1191;
  EXPECT_EQ(host::PlacePage({}, a3, {}, host::JobPaper{}, kForms, 1, {}).sheetHeightPt, 1191);
  // 300 x 1191 matches no form, so the page stays on the job's paper.
  a3.mediaWidthPt = 300;  // a marks-only bounding box at the origin
  EXPECT_FALSE(host::PlacePage({}, a3, {}, host::JobPaper{}, kForms, 1, {}).ownSheet);
  // A medium the document does not list is left aside for the page's next source.
  host::DscPageHead unknown = Boxed(0, 0, 612, 792);
  unknown.mediaName = "Huge";
  // Huge is not in the header's list, so the page's box of 612 x 792 is used next.
  const host::PagePlacement boxed =
      host::PlacePage(unknown, Header(), {}, host::JobPaper{}, kForms, 1, {});
  EXPECT_EQ(boxed.sheetWidthPt, 612);
  // Checked before the dereference below. 842 x 595 matches A4 turned on its side.
  ASSERT_NE(host::MatchForm(kForms, 842, 595), nullptr);
  EXPECT_EQ(host::MatchForm(kForms, 842, 595)->name, "A4");
  // A height 3 points off still matches Letter, but 4 points off at 796 does not, so the tolerance
  // lies between 3 and 4 points.
  EXPECT_EQ(host::MatchForm(kForms, 612, 795)->name, "Letter");
  EXPECT_EQ(host::MatchForm(kForms, 612, 796), nullptr);
}

}  // namespace
