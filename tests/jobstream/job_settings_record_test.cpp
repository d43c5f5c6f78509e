// The print processor's job-settings record, read back through its layout table only.
#include "jobstream/job_settings_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode/devmode_record.h"
#include "frame/hooks.h"
#include "support/job_fixture.h"

namespace {

// Filler for the caller's buffer: any byte the escape leaves alone keeps this value, which tells
// NotWritten rows and bytes past the record apart from written ones.
constexpr BYTE kCallerByte = 0xCD;

// Reads four bytes at any byte offset through memcpy, so offsets that are not multiples of four
// need no aligned load; the caller keeps offset plus four inside the buffer.
uint32_t At32(const std::vector<BYTE>& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

// Collects up to units UTF-16 code units and stops at the first zero unit, so a terminator never
// appears in the result and a lone zero unit reads as an empty string.
std::u16string WideAt(const std::vector<BYTE>& b, size_t offset, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, b.data() + offset + i * 2, 2);
    if (!c) break;
    text += c;
  }
  return text;
}

// Each row must start where the previous one ended and be non-empty, and the last must end at
// kJobSettingsRecordSize, so the rows cover the record exactly once; resizing a row without
// shifting the rows after it fails here.
TEST(JobSettingsRecordLayout, RowsTileTheRecord) {
  uint32_t next = 0;
  for (const kv::JsrRow& row : kv::JobSettingsRecordLayout()) {
    EXPECT_EQ(row.offset, next) << "gap or overlap before offset " << row.offset;
    EXPECT_GT(row.size, 0u);
    next = row.offset + row.size;
  }
  EXPECT_EQ(next, kv::kJobSettingsRecordSize);
}

class JobSettingsRecordTest : public JobTest {
 protected:
  // Enables the per-job record, points the surface at the device object and runs hook escape 3880
  // into a buffer 8 bytes longer than the record and prefilled with kCallerByte, which must answer
  // 1; tests that fill twice call DisablePerJobRecord in between.
  std::vector<BYTE> Fill() {
    kv::PerJobRecord* r = Enable();
    EXPECT_NE(r, nullptr);
    record_ = r;
    surface_.dhpdev = &devobj_;
    std::vector<BYTE> out(kv::kJobSettingsRecordSize + 8, kCallerByte);
    EXPECT_EQ(
        kv::HookEscape(&surface_, 3880, 0, nullptr, static_cast<ULONG>(out.size()), out.data()),
        1u);
    return out;
  }
  kv::PerJobRecord* record_ = nullptr;
  SURFOBJ surface_{};
};

// Every row read back from what the table says it holds.
TEST_F(JobSettingsRecordTest, FilledFromTheJobAsTheTableSays) {
  auto w = Working();
  w.Set<"pdlType">(3);
  w.Set<"scaleToPercent">(80);
  w.Set<"booklet">(0);
  w.Set<"watermarkAngle">(-45);
  w.SetText<"watermarkText">(u"DRAFT \"copy\"");
  w.SetText<"accountFields">(u"Dept 7", 3);
  w.Set<"enableFlags">(0, 24);
  w.Set<"pageExceptions.inUse">(1, 2);
  w.SetText<"pageExceptions.name">(u"Cover", 2);
  w.Set<"paperSelection.source">(7, 2);
  const std::vector<BYTE> out = Fill();
  // The loop reads every expectation back through this view of the private devmode and the table,
  // not from the values set above.
  const kv::devmode::Record s(record_->privateDM);
  const auto* rec = reinterpret_cast<const BYTE*>(record_);

  for (const kv::JsrRow& row : kv::JobSettingsRecordLayout()) {
    SCOPED_TRACE(testing::Message() << "offset " << row.offset);
    switch (row.source) {
      case kv::JsrSource::NotWritten:
        for (uint32_t i = 0; i < row.size; ++i) ASSERT_EQ(out[row.offset + i], kCallerByte);
        break;
      case kv::JsrSource::Zero:
        for (uint32_t i = 0; i < row.size; ++i) ASSERT_EQ(out[row.offset + i], 0);
        break;
      case kv::JsrSource::Constant:
        EXPECT_EQ(At32(out, row.offset), static_cast<uint32_t>(row.value));
        break;
      // A Setting row copies size / 4 consecutive 32-bit elements from row.element on; a 16-byte
      // row at element 2 compares elements 2 to 5.
      case kv::JsrSource::Setting: {
        const auto slot = kv::devmode::Locate(row.name);
        for (uint32_t i = 0; i < row.size / 4; ++i)
          EXPECT_EQ(At32(out, row.offset + i * 4),
                    kv::devmode::Load<uint32_t>(s.bytes() + slot.Offset(row.element + i)));
        break;
      }
      // The text is cut to maxUnits units and followed by a zero unit; reading maxUnits + 1 units
      // makes a missing terminator show up as an extra character.
      case kv::JsrSource::SettingText: {
        const auto slot = kv::devmode::Locate(row.name);
        const std::u16string want =
            kv::devmode::LoadWide(s.bytes() + slot.Offset(row.element), slot.length)
                .substr(0, row.maxUnits);
        EXPECT_EQ(WideAt(out, row.offset, row.maxUnits + 1), want);
        EXPECT_EQ(out[row.offset + want.size() * 2], 0);
        break;
      }
      case kv::JsrSource::PaperPair:
        EXPECT_EQ(At32(out, row.offset),
                  static_cast<uint32_t>(s.Get<"paperSelection.source">(row.element)));
        EXPECT_EQ(At32(out, row.offset + 4),
                  static_cast<uint32_t>(s.Get<"paperSelection.media">(row.element)));
        break;
      case kv::JsrSource::RecordField:
        EXPECT_EQ(At32(out, row.offset), kv::devmode::Load<uint32_t>(rec + row.recordOffset));
        break;
      default:
        break;  // the computed rows have their own tests
    }
  }
  // pdlType 3 turns offset 32 into 100 while 8008 keeps the 80 percent; these fixed offsets also
  // catch a table error that the escape shares.
  EXPECT_EQ(At32(out, 32), 100u);  // PostScript
  EXPECT_EQ(At32(out, 8008), 80u);
  EXPECT_EQ(At32(out, 1748), 0xFFFFFFFFu);
  EXPECT_EQ(WideAt(out, 568, 256), u"DRAFT \"copy\"");
  EXPECT_EQ(WideAt(out, 4536, 35), u"Dept 7");
  EXPECT_EQ(At32(out, 1768 + 24 * 4), 0u);
  // Page exception entries are 120 bytes apart: entry 2 starts with its name, and its inUse value
  // sits 108 bytes in.
  EXPECT_EQ(WideAt(out, 8036 + 2 * 120, 50), u"Cover");
  EXPECT_EQ(At32(out, 8036 + 2 * 120 + 108), 1u);
  EXPECT_EQ(out[kv::kJobSettingsRecordSize], kCallerByte);  // nothing past the record
  // The time at 1952 is filled when the escape runs, so only a lower bound on the year is checked.
  SYSTEMTIME t;
  std::memcpy(&t, out.data() + 1952, sizeof t);
  EXPECT_GE(t.wYear, 2024);
}

TEST_F(JobSettingsRecordTest, ScaleForOtherPdlsAndTheSpecialPagesFlag) {
  auto w = Working();
  w.Set<"pdlType">(1);
  w.Set<"scaleToPercent">(80);
  w.Set<"specialPagesEnabled">(1);
  w.Set<"documentSource">(15);
  // Paper element 4 gets the document's source and media, so the flag at 5560 reads 0; changing
  // its source to 3 sets it, and booklet 1 clears it again.
  w.Set<"paperSelection.source">(15, 4);
  w.Set<"paperSelection.media">(w.Get<"documentMedia">(), 4);
  std::vector<BYTE> out = Fill();
  EXPECT_EQ(At32(out, 32), 80u);
  EXPECT_EQ(At32(out, 8008), 80u);
  EXPECT_EQ(At32(out, 5560), 0u);  // the special pages use the document's paper
  kv::DisablePerJobRecord(&devobj_);
  w.Set<"paperSelection.source">(3, 4);
  out = Fill();
  EXPECT_EQ(At32(out, 5560), 1u);
  kv::DisablePerJobRecord(&devobj_);
  w.Set<"booklet">(1);
  out = Fill();
  EXPECT_EQ(At32(out, 5560), 0u);
}

TEST_F(JobSettingsRecordTest, TextsArriveTerminatedAndTheAppNamePadded) {
  auto w = Working();
  const std::u16string full(256, u'W');
  w.SetText<"watermarkText">(full);  // fills all 256 units when not terminated
  // The raw copy leaves all 256 units without a zero, so the escape itself must cut the text to
  // 255 units and terminate it.
  std::memcpy(w.bytes() + kv::devmode::Locate("watermarkText").Offset(0), full.data(), 512);
  const std::u16string account(35, u'A');
  std::memcpy(w.bytes() + kv::devmode::Locate("accountFields").Offset(0), account.data(), 70);
  w.SetText<"appExeName">("EXCEL32.EXE");
  std::vector<BYTE> out = Fill();
  EXPECT_EQ(WideAt(out, 568, 256), full.substr(0, 255));
  EXPECT_EQ(WideAt(out, 2488, 256), account.substr(0, 34));
  EXPECT_EQ(WideAt(out, 1968, 256), u"EXCEL32.EXE");
  // Every unit after the 11-character name reads as zero to the end of the 256-unit field, so no
  // caller filler remains.
  for (size_t i = 11; i < 256; ++i) ASSERT_EQ(WideAt(out, 1968 + i * 2, 1), u"") << i;
}

TEST_F(JobSettingsRecordTest, FoldStitchOrderOnlyUnderItsRule) {
  Feature("StapleLocation", "1left");
  std::vector<BYTE> out = Fill();
  EXPECT_EQ(At32(out, 1720), 0xCDCDCDCDu);  // class 0, staple 1left: untouched
  kv::DisablePerJobRecord(&devobj_);
  // Offset 1720 is written from reverseOrderForFoldStitch under product class VXMFD, or with
  // pdlType 3 and staple location stitchingreverse once the class feature is removed.
  Feature("ProductClass", "VXMFD");
  out = Fill();
  EXPECT_EQ(At32(out, 1720), record_->reverseOrderForFoldStitch);
  kv::DisablePerJobRecord(&devobj_);
  services_.features().erase("ProductClass");
  Working().Set<"pdlType">(3);
  Feature("StapleLocation", "stitchingreverse");
  out = Fill();
  EXPECT_EQ(At32(out, 1720), record_->reverseOrderForFoldStitch);
}

}  // namespace
