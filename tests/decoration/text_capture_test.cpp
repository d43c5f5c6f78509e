/*
 * Tests the text-output hook that forces text to black and captures the text of a due watermark.
 * The hook finds its per-job record through the surface's device and the device's plug-in pointer,
 * then calls the core's text routine from the record's hook table. A fake core routine records the
 * brush colour and writes a marker into the same stream as the plug-in, so procset, core output
 * and restore text can be compared in order. Further tests cover the capture texts and the escape
 * that stores a page's watermark request.
 */
#include "decoration/text_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/per_job_record.h"
#include "platform/last_error.h"
#include "support/job_fixture.h"

namespace {

// The core's text output, seen in the same stream as the plug-in's writes.
std::vector<BYTE>* g_stream = nullptr;
// Colour of the fore brush the core last saw, or 0xDEAD when the brush was null.
ULONG g_coreColour = 0;
// Number of times the core routine ran, so a failed hook can be shown never to call it.
int g_coreCalls = 0;

BOOL CoreTextOut(SURFOBJ*, STROBJ* str, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ* fore,
                 BRUSHOBJ*, POINTL*, MIX) {
  ++g_coreCalls;
  g_coreColour = fore ? fore->iSolidColor : 0xDEAD;
  // Marker naming the glyph count, written where the plug-in's own output goes.
  const std::string mark = "<core " + std::to_string(str ? str->cGlyphs : 0) + ">";
  if (g_stream) g_stream->insert(g_stream->end(), mark.begin(), mark.end());
  return TRUE;
}

// The hook as the core calls it, with the arguments these tests vary.
BOOL TextOut(SURFOBJ* so, STROBJ* str, BRUSHOBJ* fore, RECTL* opaque) {
  return kv::CapturingTextOut(so, str, nullptr, nullptr, nullptr, opaque, fore, nullptr, nullptr,
                              0);
}

class TextCaptureTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // The record is zeroed first, so the fields set below are its only links: services for
    // writing, a settings copy and the core text routine.
    std::memset(&record_, 0, sizeof record_);
    record_.driverHelp = &services_;
    std::memcpy(record_.dmCopy, working_.data(), sizeof record_.dmCopy);
    record_.privateDM = record_.dmCopy;
    record_.coreHooks[kv::kHookTextOut] = reinterpret_cast<kv::CoreFunction>(&CoreTextOut);
    // Chain the hook follows: the surface's dhpdev leads to the device, and the device's pdevOEM
    // to the record.
    devobj_.pdevOEM = &record_;
    surface_.dhpdev = &devobj_;
    g_stream = &services_.stream();
    g_coreColour = 0;
    g_coreCalls = 0;
  }
  void TearDown() override {
    // Cleared so no later core call writes into this test's stream.
    g_stream = nullptr;
    devobj_.pdevOEM = nullptr;
    JobTest::TearDown();
  }
  kv::devmode::Record S() { return kv::SettingsOf(&record_); }
  // Makes a watermark due on this page: enabled with the given text, spool data type 1, and a page
  // request for page 1 of 1.
  void DueWatermark(std::u16string_view text) {
    S().Set<"watermarkEnabled">(1);
    S().SetText<"watermarkText">(text);
    record_.spoolDatatype = 1;
    record_.pageWatermark.orientation = 1;
    record_.pageWatermark.pageCount = 1;
    record_.pageWatermark.pageNumber = 1;
  }
  BOOL Text(ULONG glyphs, ULONG colour = 0x0000FF, FLONG accel = 0, RECTL* opaque = nullptr) {
    STROBJ str{};
    str.cGlyphs = glyphs;
    str.flAccel = accel;
    BRUSHOBJ brush{};
    brush.iSolidColor = colour;
    return TextOut(&surface_, &str, &brush, opaque);
  }
  kv::PerJobRecord record_;
  SURFOBJ surface_{};
};

TEST_F(TextCaptureTest, TextAsBlack) {
  record_.textAsBlack = 1;
  RECTL box{0, 0, 10, 10};
  const struct {
    ULONG colour;
    RECTL* opaque;
    ULONG expected;
  } cases[] = {
      {0x0000FF, nullptr, 0},
      {0xFFFFFF, nullptr, 0xFFFFFF},
      {0x0000FF, &box, 0x0000FF},
      {0xFFFFFFFF, nullptr, 0},  // a pattern brush is drawn black too
  };
  // Under textAsBlack a solid colour goes to black unless it is white, and a pattern brush
  // 0xFFFFFFFF goes black too; with an opaque rectangle the colour is left alone.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(3, c.colour, 0, c.opaque), TRUE);
    EXPECT_EQ(g_coreColour, c.expected) << std::hex << c.colour;
  }
  record_.textAsBlack = 0;
  Text(3, 0x0000FF);
  EXPECT_EQ(g_coreColour, 0x0000FFu);
  // Five core calls in all and nothing else written, as no watermark is due.
  EXPECT_EQ(Stream(), "<core 3><core 3><core 3><core 3><core 3>");
}

TEST_F(TextCaptureTest, CaptureSpansCallsAndRestoresAfterTheLast) {
  DueWatermark(u"DRAFT");
  // Arming returns 1, and the procset is written with the first captured call rather than on
  // arming.
  EXPECT_EQ(kv::StartTextCapture(record_), 1u);
  Text(3);
  EXPECT_EQ(record_.capturedGlyphs, 3u);
  // 3 + 2 glyphs reach the five characters of DRAFT, so this call ends the capture, clears the
  // count and writes the restore text after the core's output.
  Text(2);
  EXPECT_EQ(record_.textCaptureActive, 0u);
  EXPECT_EQ(record_.capturedGlyphs, 0u);
  EXPECT_EQ(Stream(), std::string(kv::TextCaptureProcsetText()) + "<core 3><core 2>" +
                          std::string(kv::TextCaptureRestoreText()));
  services_.stream().clear();
  Text(4);  // ordinary text afterwards is not captured
  EXPECT_EQ(Stream(), "<core 4>");
}

TEST_F(TextCaptureTest, GlyphIndicesMayCarryOneMore) {
  DueWatermark(u"DRAFT");
  kv::StartTextCapture(record_);
  // With glyph indices, a count of one more than the text length (6 for DRAFT) still completes the
  // capture.
  Text(6, 0, SO_GLYPHINDEX_TEXTOUT);
  EXPECT_EQ(record_.textCaptureActive, 0u);
  EXPECT_EQ(Stream(), std::string(kv::TextCaptureProcsetText()) + "<core 6>" +
                          std::string(kv::TextCaptureRestoreText()));
}

TEST_F(TextCaptureTest, NothingCountsWhileTheWatermarkIsNotDue) {
  DueWatermark(u"DRAFT");
  // With spool data type 2 the watermark is not due, so the capture stays armed but counts no
  // glyphs and writes no procset.
  record_.spoolDatatype = 2;  // a RAW job
  kv::StartTextCapture(record_);
  Text(5);
  EXPECT_EQ(record_.capturedGlyphs, 0u);
  EXPECT_EQ(record_.textCaptureActive, 1u);
  EXPECT_EQ(Stream(), "<core 5>");
}

TEST_F(TextCaptureTest, AnEmptyWatermarkTextNeverArms) {
  // An empty watermark text leaves the capture unarmed.
  DueWatermark(u"");
  kv::StartTextCapture(record_);
  EXPECT_EQ(record_.textCaptureActive, 0u);
  Text(2);
  EXPECT_EQ(Stream(), "<core 2>");
}

TEST_F(TextCaptureTest, AnAbortedCaptureStillRestores) {
  DueWatermark(u"DRAFT");
  kv::StartTextCapture(record_);
  Text(2);
  // Ending early returns 1, disarms, clears the count and turns the watermark setting off; because
  // the procset was written, the restore text follows.
  EXPECT_EQ(kv::EndTextCapture(&devobj_), 1u);
  EXPECT_EQ(record_.textCaptureActive, 0u);
  EXPECT_EQ(record_.capturedGlyphs, 0u);
  EXPECT_EQ(S().Get<"watermarkEnabled">(), 0u);
  EXPECT_EQ(Stream(), std::string(kv::TextCaptureProcsetText()) + "<core 2>" +
                          std::string(kv::TextCaptureRestoreText()));
  // Aborting an armed capture that saw nothing writes nothing.
  services_.stream().clear();
  DueWatermark(u"DRAFT");
  kv::StartTextCapture(record_);
  kv::EndTextCapture(&devobj_);
  EXPECT_EQ(Stream(), "");
}

TEST_F(TextCaptureTest, MissingDeviceOrRecordFails) {
  SURFOBJ bare{};
  SetLastError(0);
  // A surface with no device gives FALSE and ERROR_INVALID_DATA before the core is ever called.
  EXPECT_EQ(TextOut(&bare, nullptr, nullptr, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(g_coreCalls, 0);
}

TEST_F(TextCaptureTest, CaptureTexts) {
  const std::string_view procset = kv::TextCaptureProcsetText();
  // The procset opens by resetting its counters, redefines the show procedures so they count, and
  // ends with a font procedure that also records the shear.
  EXPECT_EQ(procset.rfind("\r\n/vxcount 0 def\r\n/vxsbused false def \r\n", 0), 0u);
  EXPECT_NE(procset.find("/S {  vxupdate exch def vxgetfontid vxupdatecount } def\r\n"
                         "/xS { pop  vxupdate exch def"),
            std::string::npos);
  EXPECT_EQ(procset.substr(procset.size() - 82),
            "/mFS { dup 2 get /vxshear exch def makefont Pscript_Windows_Font 3 1 $ put} def \r\n");
  // The restore text sets S, xS, yS and zS back to show, xshow, yshow and xyshow, and redefines
  // the bold and font procedures without counting.
  EXPECT_EQ(kv::TextCaptureRestoreText(),
            "\r\n/S { show } def /xS { xshow } def /yS { yshow } def /zS { xyshow } def\r\n"
            "/sB {1 copy 2 copy : sBdx 0 -M S ; : 0 sBdx -M S ; : sBdx sBdx -M S ; S} def\r\n"
            "/xsB { 2 copy 2 copy 2 copy : sBdx 0 -M xS ; : 0 sBdx -M xS ; : sBdx sBdx -M xS ; "
            "xS} def\r\n"
            " /ysB {2 copy 2 copy 2 copy : sBdx 0 -M yS ; : 0 sBdx -M yS ; : sBdx sBdx -M yS ; "
            "yS} def\r\n"
            "/mFS { makefont Pscript_Windows_Font 3 1 $ put} def \r\n");
}

TEST_F(TextCaptureTest, PageRequestEscape) {
  BYTE in[500] = {};
  auto put = [&](size_t at, uint32_t v, size_t width = 4) {
    for (size_t i = 0; i < width; ++i) in[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put(0, 0xFFFFFFF6);  // area width -10: signed
  put(4, 3300);
  put(8, 5100);
  put(12, 6600);
  put(16, 2, 2);
  put(20, 9);
  put(24, 8);
  put(28, 1);
  put(32, 9);
  put(44, 1);
  put(52, 3);
  put(56, 11);
  put(68, 14);
  put(72, 1, 2);
  put(76, 3);
  // A buffer under 500 bytes, or a null one, still returns 1 but stores nothing.
  EXPECT_EQ(kv::StorePageWatermarkRequest(record_, 499, in), 1u);
  EXPECT_EQ(record_.pageWatermark.pageNumber, 0u);
  EXPECT_EQ(kv::StorePageWatermarkRequest(record_, 500, nullptr), 1u);
  EXPECT_EQ(kv::StorePageWatermarkRequest(record_, 500, in), 1u);
  const kv::PageWatermark& w = record_.pageWatermark;
  EXPECT_EQ(w.pageNumber, 3u);
  // Four-byte reserved words start at offset 56: 11 is there and 14 is at 56 + 3 × 4 = 68.
  EXPECT_EQ(w.reserved[0], 11u);
  EXPECT_EQ(w.reserved[3], 14u);
  EXPECT_EQ(w.areaWidth, -10);
  EXPECT_EQ(w.areaHeight, 3300);
  EXPECT_EQ(w.pageWidth, 5100);
  EXPECT_EQ(w.pageHeight, 6600);
  EXPECT_EQ(w.orientation, 1);
  EXPECT_EQ(w.secondOrientation, 2);
  EXPECT_EQ(w.pageCount, 9u);
  EXPECT_EQ(w.position2Page, 8u);
  EXPECT_EQ(w.position1Page, 1u);
  EXPECT_EQ(w.lastPage, 9u);
  EXPECT_EQ(w.cellFlags, 3u);
  // The request also sets the record's last-page flag, not only the page watermark fields.
  EXPECT_EQ(record_.isLastPage, 1u);
}

}  // namespace
