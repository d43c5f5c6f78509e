/*
 * Exercises the PostScript writers for media and page geometry against a simulated spooler.
 * Together they cover the media type chosen from the device's name list, string escaping under a
 * length cap, scale and custom paper size, point rounding, image shift, fold adjustments and the
 * last-page flag. Each test sets values in the settings record or on the simulated machine, calls
 * one writer and compares the spooled bytes. ClearOutput between cases keeps each comparison to a
 * single call.
 */
#include "decoration/media_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "support/writer_fixture.h"

namespace {

class MediaGeometryTest : public WriterTest {
 protected:
  void UserMedia(const std::vector<std::u16string>& names) {
    // Writes the user-defined media names as a multi-string value under the bidi cache key of the
    // queue Office; the media type must be one of these names.
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\BidiCache", u"UserDefinedMedia",
                                   REG_MULTI_SZ, sim::MultiSzBytes(names));
  }
  void DeviceMedia(std::vector<DWORD> ids, std::vector<std::u16string> names) {
    // Replaces the device capability answer for Office with media ids and names as parallel lists,
    // which the writer pairs by index.
    sim::DeviceCapsConfig caps;
    caps.mediaTypes = std::move(ids);
    caps.mediaTypeNames = std::move(names);
    sim::machine().Spooler().deviceCaps[u"Office"] = caps;
  }
};

TEST_F(MediaGeometryTest, MediaTypeInTheDevicesSpelling) {
  UserMedia({u"heavy (glossy)", u"Recycled"});
  // The user list matches without regard to case, but the name written is the device's own
  // spelling with its parentheses escaped; the later 270 entry named Plain is not the one used.
  DeviceMedia({270, 271, 272, 270}, {u"Heavy (Glossy)", u" ", u"Recycled", u"Plain"});
  const struct {
    DWORD media;
    const char* expected;
  } cases[] = {
      {270,
       "<</DeferredMediaSelection true>> setpagedevice\r\n"
       "<</ManualFeed false /MediaType (Heavy \\(Glossy\\))>> setpagedevice\r\n"},
      {271, ""},  // the blank name
      {272,
       "<</DeferredMediaSelection true>> setpagedevice\r\n"
       "<</ManualFeed false /MediaType (Recycled)>> setpagedevice\r\n"},
      {999, ""},
  };
  for (const auto& c : cases) {
    ClearOutput();
    pub_.dmMediaType = c.media;
    kv::WriteMediaType(&devobj_);
    EXPECT_EQ(spooled(), c.expected) << c.media;
  }
  // Counts that differ write nothing.
  DeviceMedia({270, 272}, {u"Heavy (Glossy)"});
  ClearOutput();
  pub_.dmMediaType = 270;
  kv::WriteMediaType(&devobj_);
  EXPECT_EQ(spooled(), "");
}

TEST_F(MediaGeometryTest, MediaTypeStringAlwaysCloses) {
  // A name of 63 parentheses escapes to 126 bytes; with a backslash at every cut the string
  // body must still be whole escapes.
  const std::u16string parens(63, u')');
  UserMedia({parens});
  // Each ')' escapes to two bytes, so 63 of them fill 126 bytes of string body, and all 63 escapes
  // must appear.
  DeviceMedia({300}, {parens});
  pub_.dmMediaType = 300;
  kv::WriteMediaType(&devobj_);
  const std::string expected =
      "<</DeferredMediaSelection true>> setpagedevice\r\n"
      "<</ManualFeed false /MediaType (" +
      [] {
        std::string s;
        for (int i = 0; i < 63; ++i) s += "\\)";
        return s;
      }() +
      ")>> setpagedevice\r\n";
  EXPECT_EQ(spooled(), expected);
  // For every cap from 0 to 7 the body never exceeds the cap and never ends in an odd run of
  // backslashes, so no escape is cut in half.
  for (std::size_t room = 0; room < 8; ++room) {
    const std::string body = kv::PsStringBody("a(b\\\xC3\xA9", room);
    std::size_t backslashes = 0;
    for (auto it = body.rbegin(); it != body.rend() && *it == '\\'; ++it) ++backslashes;
    EXPECT_EQ(backslashes % 2, 0u) << room << " " << body;
    EXPECT_LE(body.size(), room);
  }
  EXPECT_EQ(kv::PsStringBody("a(b\\\xC3\xA9", 8), "a\\(b\\\\\xC3\xA9");
  EXPECT_EQ(kv::PsStringBody("a(b\\\xC3\xA9", 7), "a\\(b\\\\");
}

TEST_F(MediaGeometryTest, ScaleValueAndCustomSize) {
  // With no scale set the writer still reports success but writes nothing.
  EXPECT_EQ(kv::WriteScaleValue(&devobj_, S()), 1);
  EXPECT_EQ(spooled(), "");
  S().Set<"scaleToPercent">(150);
  EXPECT_EQ(kv::WriteScaleValue(&devobj_, S()), 1);
  EXPECT_EQ(spooled(), "/vxicdscalevalue 150 def\r\n");

  ClearOutput();
  S().Set<"scaleWidth">(215900.0f);
  S().Set<"scaleHeight">(279400.0f);
  // Widths are in thousandths of a millimetre: 215900 is 215.9 mm, 8.5 inches, 612 points, and
  // 279400 gives 792. Nothing is written until the VXPSAutoScaling feature selects
  // vxcustompapersize.
  EXPECT_EQ(kv::WriteCustomPaperSize(&devobj_, S()), 0);  // not asked for
  Feature("VXPSAutoScaling", "vxcustompapersize");
  EXPECT_EQ(kv::WriteCustomPaperSize(&devobj_, S()), 1);
  EXPECT_EQ(spooled(), "/vxcustomwidth 612 def\r\n /vxcustomheight 792 def\r\n");

  ClearOutput();
  // A NaN, infinite or far too large width makes the writer fail without writing anything.
  S().Set<"scaleWidth">(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(kv::WriteCustomPaperSize(&devobj_, S()), 0);
  S().Set<"scaleWidth">(std::numeric_limits<float>::infinity());
  EXPECT_EQ(kv::WriteCustomPaperSize(&devobj_, S()), 0);
  S().Set<"scaleWidth">(1e30f);
  EXPECT_EQ(kv::WriteCustomPaperSize(&devobj_, S()), 0);
  EXPECT_EQ(spooled(), "");

  // A record built from null makes both writers fail with ERROR_INVALID_DATA.
  const kv::devmode::Record none(nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(kv::WriteScaleValue(&devobj_, none), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  SetLastError(kSentinel);
  EXPECT_EQ(kv::WriteCustomPaperSize(&devobj_, none), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// Positive values round up once the fraction reaches 0.4: 100.4 gives 101 while 100.39 gives 100.
// Both -1.2 and -1.5 give -2, and NaN and 1e12 give no value at all.
TEST(RoundPoints, ThresholdFour) {
  const struct {
    double x;
    int expected;
  } cases[] = {{100.4, 101}, {100.39, 100}, {100.3, 100}, {100.0, 100}, {100.9, 101},
               {612.0, 612}, {-1.2, -2},    {-1.5, -2},   {0.45, 1}};
  for (const auto& c : cases) EXPECT_EQ(kv::RoundPoints(c.x), c.expected) << c.x;
  EXPECT_FALSE(kv::RoundPoints(std::nan("")));
  EXPECT_FALSE(kv::RoundPoints(1e12));
}

// Slots 0, 1 and 2 of imageShift select front, back and reduce-to-fit, and slots 5 to 8 hold front
// Y, back Y, front X and back X. Each offset is written doubled (5 becomes 10.0), and zero offsets
// are left out.
TEST_F(MediaGeometryTest, ImageShiftForms) {
  const struct {
    uint32_t front, back, reduce;
    int32_t frontY, backY, frontX, backX;
    uint32_t booklet;
    const char* expected;
  } cases[] = {
      {1, 0, 0, 0, 0, 5, 0, 0,
       "<</ImageShiftFront true /ImageShiftDetails <</ShiftFrontX 10.0 /ShiftReduceToFit false "
       "/Type 8 >> >> setpagedevice \r\n"},
      {1, 0, 1, -2, 0, 0, 0, 0,
       "<</ImageShiftFront true /ImageShiftDetails <</ShiftFrontY -4.0 /ShiftReduceToFit true "
       "/Type 8 >> >> setpagedevice \r\n"},
      {0, 1, 0, 0, 3, 0, 7, 0,
       "<</ImageShiftBack true /ImageShiftDetails <</ShiftBackX 14.0 /ShiftBackY 6.0 "
       "/ShiftReduceToFit false /Type 8 >> >> setpagedevice \r\n"},
      {1, 1, 0, 1, 0, 5, 0, 1,
       "<</ImageShiftFront true /ImageShiftDetails <</ShiftFrontX -10.0 /ShiftFrontY -2.0 "
       "/ShiftReduceToFit false /Type 8 >> >> setpagedevice \r\n"},
      {0, 0, 1, 0, 0, 5, 5, 0, "\r\n"},
      {1, 0, 0, INT32_MIN, 0, INT32_MAX, 0, 0,
       "<</ImageShiftFront true /ImageShiftDetails <</ShiftFrontX 4294967294.0 "
       "/ShiftFrontY -4294967296.0 /ShiftReduceToFit false /Type 8 >> >> setpagedevice \r\n"},
  };
  // With booklet set and both sides on, only the front block is written and both of its offsets
  // change sign. With neither side on, only a line break is written. The extreme case shows the
  // doubling does not wrap: INT32_MAX gives 4294967294.0 and INT32_MIN gives -4294967296.0.
  for (const auto& c : cases) {
    ClearOutput();
    S().Set<"imageShift">(c.front, 0);
    S().Set<"imageShift">(c.back, 1);
    S().Set<"imageShift">(c.reduce, 2);
    // Signed offsets are stored as their unsigned bit patterns.
    S().Set<"imageShift">(static_cast<uint32_t>(c.frontY), 5);
    S().Set<"imageShift">(static_cast<uint32_t>(c.backY), 6);
    S().Set<"imageShift">(static_cast<uint32_t>(c.frontX), 7);
    S().Set<"imageShift">(static_cast<uint32_t>(c.backX), 8);
    S().Set<"booklet">(c.booklet);
    kv::WriteImageShift(&devobj_, S());
    EXPECT_EQ(spooled(), c.expected);
  }
}

// The adjustments are offered only once the VXSilverFoldAdjustments feature is On.
TEST_F(MediaGeometryTest, FoldAdjustments) {
  EXPECT_FALSE(kv::HasFoldAdjustments(&devobj_));
  Feature("VXSilverFoldAdjustments", "On");
  EXPECT_TRUE(kv::HasFoldAdjustments(&devobj_));
  const struct {
    uint32_t coarse;
    float adjust1, adjust2;
    const char* expected;
  } cases[] = {
      {0, 1.5f, -0.5f,
       "<</MediaProcessingAdjustment (FLD01:+15) >> setpagedevice\r\n"
       "<</MediaProcessingAdjustment (FLD02:-5) >> setpagedevice\r\n\n"},
      {1, 0.0f, 0.1f,
       "<</MediaProcessingAdjustment (FLD01:+0) >> setpagedevice\r\n"
       "<</MediaProcessingAdjustment (FLD02:+25) >> setpagedevice\r\n\n"},
      {0, std::numeric_limits<float>::quiet_NaN(), 2.0f,
       "<</MediaProcessingAdjustment (FLD02:+20) >> setpagedevice\r\n\n"},
      {1, 1e30f, -std::numeric_limits<float>::infinity(), ""},
  };
  // Without coarse units a value is written times ten (1.5 as +15, -0.5 as -5); with coarse units
  // 0.1 gives +25. A NaN, infinite or too large value drops its own line, and when both lines drop
  // nothing is written, not even the trailing line break.
  for (const auto& c : cases) {
    ClearOutput();
    S().Set<"foldAdjustCoarseUnits">(c.coarse);
    S().Set<"foldAdjust1">(c.adjust1);
    S().Set<"foldAdjust2">(c.adjust2);
    kv::WriteFoldAdjustments(&devobj_, S());
    EXPECT_EQ(spooled(), c.expected) << c.adjust1 << " " << c.adjust2;
  }
}

TEST_F(MediaGeometryTest, LastPageFlag) {
  // The flag is written as false or true from isLastPage, and each call returns 1.
  EXPECT_EQ(kv::WriteLastPageFlag(&record_, &devobj_), 1);
  record_.isLastPage = 1;
  EXPECT_EQ(kv::WriteLastPageFlag(&record_, &devobj_), 1);
  EXPECT_EQ(spooled(), "/VXLastPage false def\r\n /VXLastPage true def\r\n ");
  // A spool write that accepts no bytes makes the writer return 0, and so does a null record.
  procs_.DrvWriteSpoolBuf = [](PDEVOBJ, PVOID, DWORD) -> DWORD { return 0; };
  EXPECT_EQ(kv::WriteLastPageFlag(&record_, &devobj_), 0);
  EXPECT_EQ(kv::WriteLastPageFlag(nullptr, &devobj_), 0);
}

}  // namespace
