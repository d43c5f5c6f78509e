/*
 * Checks the registry-backed form, media and constraint-form lists that can force manual duplex or
 * clear alternate letterhead, and the custom size-range parser. The fixture writes a DWORD count
 * and a REG_BINARY array of 4-byte entries into the simulated printer's driver data, and adds
 * spooler forms. ApplyFormList and ApplyMediaList act only when the fixture's defaults (dialog 1,
 * duplex 2, fit 0) let them. A case counts as forced only when the record and the setting both
 * show manual duplex.
 */
#include "jobstream/duplex_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/writer_fixture.h"

namespace {

class DuplexListsTest : public WriterTest {
 protected:
  // The defaults enable the manual duplex dialog and duplex, so the lists decide on their own.
  // Each case turns one gate off to show it blocks.
  void SetUp() override {
    WriterTest::SetUp();
    S().Set<"manualDuplexDialog">(1);
    S().Set<"manualDuplex">(0);
    S().Set<"duplex">(2);
    S().Set<"fitToPaper">(0);
  }
  void List(std::u16string_view countName, std::u16string_view arrayName, int32_t count,
            std::vector<int32_t> entries) {
    // The count is stored separately from the array, which lets a case give a count that disagrees
    // with the data.
    PrinterDword(countName, static_cast<DWORD>(count));
    std::vector<BYTE> bytes(entries.size() * 4);
    // memcpy copies the int32 entries in host byte order; an empty list stores a zero-length
    // value.
    if (!entries.empty()) std::memcpy(bytes.data(), entries.data(), bytes.size());
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", arrayName, REG_BINARY, bytes);
  }
  void Form(std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_BUILTIN) {
    sim::machine().Spooler().forms.push_back({std::move(name), flags, {cx, cy}});
  }
  bool Forced() const {
    return record_.manualDuplexActive == 1 &&
           kv::SettingsOf(const_cast<kv::PerJobRecord*>(&record_)).Get<"manualDuplex">() == 1;
  }
  // Both flags are cleared, so each case starts unforced and Forced() reflects only the call under
  // test.
  void Reset() {
    record_.manualDuplexActive = 0;
    S().Set<"manualDuplex">(0);
  }
};

TEST_F(DuplexListsTest, FormListForcesManualDuplex) {
  const struct {
    int32_t count;
    std::vector<int32_t> entries;
    short paper;
    bool forced;
  } cases[] = {
      {2, {8, 9}, 9, true},       {2, {8, 5}, 9, false},
      {1, {8, 9}, 9, false},       // the count limits the list
      {5, {9}, 9, true},           // a count past the data stops at the data
      {-1, {9}, 9, false},         // a negative count is none
      {0x40000001, {9}, 9, true},  // count x 4 would overflow 32 bits
      {0, {9}, 9, false},
  };
  for (const auto& c : cases) {
    Reset();
    List(u"VXFormCount", u"VXFORMINFOREGDATA", c.count, c.entries);
    pub_.dmPaperSize = c.paper;
    kv::ApplyFormList(&devobj_, record_, S());
    EXPECT_EQ(Forced(), c.forced) << c.count;
  }
}

TEST_F(DuplexListsTest, ListsNeedTheDialogAndDuplex) {
  List(u"VXFormCount", u"VXFORMINFOREGDATA", 1, {9});
  List(u"VXMediaTypeCountRegKey", u"VXMediaTypeInfoRegKey", 1, {270});
  pub_.dmPaperSize = 9;
  pub_.dmMediaType = 270;
  const struct {
    uint32_t dialog;
    short duplex;
    uint32_t fit;
    bool formForced, mediaForced;
  } cases[] = {{1, 2, 0, true, true},
               {0, 2, 0, false, false},
               {1, 1, 0, false, false},
               {1, 2, 1, false, true}};
  for (const auto& c : cases) {
    S().Set<"manualDuplexDialog">(c.dialog);
    S().Set<"duplex">(c.duplex);
    S().Set<"fitToPaper">(c.fit);
    Reset();
    kv::ApplyFormList(&devobj_, record_, S());
    EXPECT_EQ(Forced(), c.formForced) << c.dialog << c.duplex << c.fit;
    Reset();
    kv::ApplyMediaList(&devobj_, record_, S());
    EXPECT_EQ(Forced(), c.mediaForced) << c.dialog << c.duplex << c.fit;
  }
}

TEST_F(DuplexListsTest, MediaListComparesTheListedSelections) {
  List(u"VXMediaTypeCountRegKey", u"VXMediaTypeInfoRegKey", 2, {400, 401});
  pub_.dmMediaType = 1;
  const struct {
    size_t selection;
    bool forced;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false},
               {4, true},  {5, true}, {6, true}, {7, false}};
  for (const auto& c : cases) {
    Reset();
    for (size_t i = 0; i < 8; ++i) S().Set<"paperSelection.media">(i == c.selection ? 401 : 1, i);
    kv::ApplyMediaList(&devobj_, record_, S());
    EXPECT_EQ(Forced(), c.forced) << c.selection;
  }
}

TEST_F(DuplexListsTest, ConstraintFormListClearsAlternateLetterhead) {
  List(u"VXConstraintFormCount", u"VXCONSTRAINTFORMINFOREGDATA", 1, {9});
  // The constraint list clears alternateLetterhead only when dmPaperSize is in it: 1 leaves it
  // set, 9 clears it.
  record_.alternateLetterhead = 1;
  pub_.dmPaperSize = 1;
  kv::ApplyConstraintFormList(&devobj_, record_);
  EXPECT_EQ(record_.alternateLetterhead, 1u);
  pub_.dmPaperSize = 9;
  kv::ApplyConstraintFormList(&devobj_, record_);
  EXPECT_EQ(record_.alternateLetterhead, 0u);
}

TEST_F(DuplexListsTest, SizeRanges) {
  const struct {
    const char16_t* range;
    short width, length;
    kv::SizeRange expected;
  } cases[] = {
      {u"3.5x5_8.5x14", 2159, 2794, kv::SizeRange::Inside},   // Letter, 8.50 x 11.00
      {u"3.5x5_8.5x14", 2159, 3559, kv::SizeRange::Outside},  // 8.50 x 14.01
      {u"3.5x5_8.5x14", 2160, 2794, kv::SizeRange::Inside},   // 8.504 rounds to 8.50
      {u"3.5x5_8.5x14", 2162, 2794, kv::SizeRange::Outside},  // 8.512 rounds to 8.51
      {u"0x5_8.5x14", 2159, 2794, kv::SizeRange::Unusable},
      {u"8.5x5_3.5x14", 2159, 2794, kv::SizeRange::Unusable},
      {u"3.5x5_8.5", 2159, 2794, kv::SizeRange::Unusable},
      {u"-3.5x5_8.5x14", 2159, 2794, kv::SizeRange::Unusable},
      {u"nanx5_8.5x14", 2159, 2794, kv::SizeRange::Unusable},
      {u"infx5_infxinf", 2159, 2794, kv::SizeRange::Unusable},
      {u"6x5_8.5x14", 2159, 2794, kv::SizeRange::Unusable},  // a > b is refused
  };
  for (const auto& c : cases) {
    pub_.dmPaperWidth = c.width;
    pub_.dmPaperLength = c.length;
    EXPECT_EQ(kv::CheckSizeRange(printer_, c.range, pub_), c.expected)
        << std::string(c.range, c.range + std::char_traits<char16_t>::length(c.range));
  }
}

TEST_F(DuplexListsTest, LargeFormTestedAsItsPair) {
  // A3 (297 x 420 mm) is outside a range that A4 (210 x 297 mm) is inside.
  pub_.dmPaperWidth = 2970;
  pub_.dmPaperLength = 4200;
  const std::u16string range = u"3.5x5_8.5x14";
  EXPECT_EQ(kv::CheckSizeRange(printer_, range, pub_), kv::SizeRange::Outside);
  Form(u"A3", 297000, 420000);
  EXPECT_EQ(kv::CheckSizeRange(printer_, range, pub_), kv::SizeRange::Outside);  // no A4 form
  // Form sizes are in thousandths of a millimetre, and "a4" is found even though its case differs,
  // so the pair lookup ignores case.
  Form(u"a4", 210000, 297000);
  EXPECT_EQ(kv::CheckSizeRange(printer_, range, pub_), kv::SizeRange::Inside);

  // Through the form list: the size range decides when the queue has ranges.
  List(u"VXFormCount", u"VXFORMINFOREGDATA", 1, {1});
  // The count says two ranges, and the REG_SZ value separates them with "^".
  PrinterDword(u"VXCustomPaperSizeCount", 2);
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"VXCustomPaperSizeDimensions",
                                 REG_SZ, sim::SzBytes(u"3.5x5_8.5x14^1x1_2x2"));
  pub_.dmPaperSize = 8;
  Reset();
  kv::ApplyFormList(&devobj_, record_, S());
  EXPECT_FALSE(Forced());  // tested as A4, 8.27 x 11.69: inside the first range
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"VXCustomPaperSizeDimensions",
                                 REG_SZ, sim::SzBytes(u"3.5x5_8.5x11"));
  kv::ApplyFormList(&devobj_, record_, S());
  EXPECT_TRUE(Forced());  // 11.69 is longer than 11
}

TEST_F(DuplexListsTest, DeviceNamesAUserForm) {
  List(u"VXFormCount", u"VXFORMINFOREGDATA", 1, {1});
  sim::DeviceCapsConfig caps;
  caps.papers = {1, 9, 256};
  caps.paperNames = {u"Letter", u"A4", u"Banner"};
  // Device caps map paper identifiers to names by position, so 256 names the "Banner" user form.
  sim::machine().Spooler().deviceCaps[u"Office"] = caps;
  Form(u"Letter", 215900, 279400);
  Form(u"A4", 210000, 297000);
  Form(u"Banner", 210000, 900000, FORM_USER);
  const struct {
    short paper;
    bool forced;
  } cases[] = {{256, true}, {9, false}, {300, false}};  // 300: not listed, the first name
  for (const auto& c : cases) {
    Reset();
    pub_.dmPaperSize = c.paper;
    kv::ApplyFormList(&devobj_, record_, S());
    EXPECT_EQ(Forced(), c.forced) << c.paper;
  }
  // Names fewer than the identifiers: the position found has no name, nothing is forced.
  caps.paperNames = {u"Letter"};
  sim::machine().Spooler().deviceCaps[u"Office"] = caps;
  Reset();
  pub_.dmPaperSize = 256;
  kv::ApplyFormList(&devobj_, record_, S());
  EXPECT_FALSE(Forced());
}

}  // namespace
