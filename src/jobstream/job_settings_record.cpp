/*
 * Fills the fixed job-settings record by walking one constant table of rows. Each row names a byte
 * range of the output and where its value comes from: a settings field or text, a paper-selection
 * pair, a per-job record field, a constant, or a value computed at fill time. A consteval check
 * proves at compile time that every named settings field exists with a compatible type and width.
 * FillJobSettingsRecord dispatches on each row's source and writes only that row's range.
 * JobSettingsRecordLayout exposes the same table to other code.
 */
#include "jobstream/job_settings_record.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "devmode/devmode_record.h"
#include "jobstream/render_common.h"
#include "platform/ansi_text.h"
#include "platform/local_time.h"

namespace kv {

namespace {

using S = JsrSource;
// The pdlType value treated as PostScript; it drives both the ScaleForPdl row and the fold-stitch
// rule.
constexpr std::uint32_t kPdlPostScript = 3;
// The AppExeName row is 512 bytes, which is 256 UTF-16 units; the name is cut to 255 units so a
// NUL always remains.
constexpr std::size_t kTextUnits = 256;
// Thirty entries of 120 bytes each give 3600 bytes, the size of the PageExceptions row.
constexpr std::size_t kPageExceptionSize = 120;
// At most 49 units plus a terminator is 100 bytes, which ends exactly where the 20 media bytes
// start at entry offset 100.
constexpr std::size_t kPageExceptionNameUnits = 49;

// The default size of 4 copies one 32-bit element; a larger size copies size / 4 consecutive
// elements, so enableFlags at 100 bytes copies 25.
constexpr JsrRow Set(std::uint32_t offset, const char* name, std::uint32_t size = 4) {
  return {.offset = offset, .size = size, .source = S::Setting, .name = name};
}
// The 512-byte range holds 256 units; maxUnits caps the copied units so that a terminator always
// fits after them.
constexpr JsrRow Text(std::uint32_t offset, const char* name, std::uint32_t maxUnits,
                      std::uint32_t element = 0) {
  return {.offset = offset,
          .size = 512,
          .source = S::SettingText,
          .name = name,
          .element = element,
          .maxUnits = maxUnits};
}
// Eight bytes: the source of paperSelection[element], then its media.
constexpr JsrRow Pair(std::uint32_t offset, std::uint32_t element) {
  return {.offset = offset, .size = 8, .source = S::PaperPair, .element = element};
}
// The offsetof result is narrowed to 32 bits; the fill reads 4 bytes at that offset in
// PerJobRecord.
constexpr JsrRow Rec(std::uint32_t offset, std::size_t recordOffset) {
  return {.offset = offset,
          .size = 4,
          .source = S::RecordField,
          .recordOffset = static_cast<std::uint32_t>(recordOffset)};
}
// Used for rows that name no settings field; only Constant rows read `value`.
constexpr JsrRow Of(std::uint32_t offset, std::uint32_t size, JsrSource source,
                    std::int32_t value = 0) {
  return {.offset = offset, .size = size, .source = source, .value = value};
}

#define R_(field) offsetof(PerJobRecord, field)

// Rows are in offset order and each starts where the previous one ends. For example, Text(56)
// spans 512 bytes to 568, and the last row, 11636 + 4, ends at 11640 (kJobSettingsRecordSize).
constexpr JsrRow kLayout[] = {
    Set(0, "pdlType"),
    Set(4, "nupPageBorders"),
    Set(8, "layoutOption1"),
    Set(12, "pageOrderFlip"),
    Set(16, "booklet"),
    Set(20, "fitToPaper"),
    Set(24, "fitToPaperSize"),
    Set(28, "fitToPaperScaleContent"),
    Of(32, 4, S::ScaleForPdl),
    Rec(36, R_(customRangeFirst)),
    Rec(40, R_(customRangeSecond)),
    Set(44, "watermarkEnabled"),
    Set(48, "watermarkFirstPageOnly"),
    Rec(52, R_(ttDownloadFormat)),
    Text(56, "watermarkName", 255),
    Text(568, "watermarkText", 255),
    Text(1080, "watermarkFontName", 255),
    Set(1592, "watermarkAngle"),
    Set(1596, "watermarkSize"),
    Set(1600, "watermarkAngleMode"),
    Set(1604, "watermarkDensity"),
    Set(1608, "watermarkFontStyle"),
    Set(1612, "watermarkColor"),
    Set(1616, "watermarkColorChoice"),
    Set(1620, "watermarkColor2"),
    Of(1624, 4, S::NotWritten),
    Set(1628, "specialPagesEnabled"),
    Pair(1632, 1),
    Set(1640, "paperOption1"),
    Pair(1644, 2),
    Pair(1652, 3),
    Rec(1660, R_(autoDuplexScaling)),
    Rec(1664, R_(emulatePhotonixMargins)),
    Rec(1668, R_(symmetricMargins)),
    Of(1672, 4, S::Zero),
    Set(1676, "manualDuplex"),
    Set(1680, "faceUpOutput"),
    Set(1684, "flipPagesUp"),
    Set(1688, "layoutOption6"),
    Set(1692, "faceUpOutput2"),
    Rec(1696, R_(manualDuplexEvenFirst)),
    Rec(1700, R_(manualDuplexDialogModal)),
    Rec(1704, R_(mapManualFeedToTray1)),
    Set(1708, "layoutOption4"),
    Set(1712, "layoutOption5"),
    Rec(1716, R_(outputOrderReverseForDuplex)),
    Of(1720, 4, S::FoldStitch),
    Rec(1724, R_(deviceIsMulcop)),
    Of(1728, 4, S::NotWritten),
    Rec(1732, R_(smartDuplexSinglePageJob)),
    Rec(1736, R_(smartDuplexOddPageJob)),
    Of(1740, 8, S::NotWritten),
    Of(1748, 4, S::Constant, -1),
    Of(1752, 8, S::NotWritten),
    Rec(1760, R_(posterPrinting)),
    Rec(1764, R_(posterOption)),
    Set(1768, "enableFlags", 100),
    Of(1868, 4, S::NotWritten),
    Of(1872, 4, S::Zero),
    Of(1876, 48, S::NotWritten),
    Pair(1924, 4),
    Pair(1932, 5),
    Set(1940, "paperOption16"),
    Set(1944, "separatorPage"),
    Set(1948, "jobFlags"),
    Of(1952, 16, S::LocalTime),
    Of(1968, 512, S::AppExeName),
    Set(2480, "separatorSource"),
    Set(2484, "separatorMedia"),
    Text(2488, "accountFields", 34, 0),
    Text(3000, "accountUserName", 255),
    Text(3512, "accountFields", 34, 1),
    Text(4024, "accountFields", 34, 2),
    Text(4536, "accountFields", 34, 3),
    Text(5048, "accountFields", 34, 4),
    Of(5560, 4, S::SpecialPages),
    Set(5564, "paperOption11"),
    Set(5568, "paperOption12"),
    Rec(5572, R_(alternateLetterhead)),
    Set(5576, "paperOption18"),
    Rec(5580, R_(simplexMultipage)),
    Rec(5584, R_(speedMech)),
    Of(5588, 8, S::NotWritten),
    Of(5596, 4, S::Constant, 0),
    Of(5600, 2344, S::NotWritten),
    Of(7944, 64, S::Zero),
    Set(8008, "scaleToPercent"),
    Rec(8012, R_(printerClassPlanwide)),
    Of(8016, 16, S::Zero),
    Of(8032, 4, S::NotWritten),
    Of(8036, 3600, S::PageExceptions),
    Of(11636, 4, S::NotWritten),
};

#undef R_

// Every settings name is one the working form knows, with the width the row expects.
consteval bool NamesResolve() {
  // Rows without a name (pairs, record fields and Of rows) have nothing to resolve.
  for (const JsrRow& row : kLayout) {
    if (!row.name) continue;
    const devmode::Slot s = devmode::Locate(row.name);
    if (!s.found) return false;
    // A Setting row may not target a 16-bit field, and it may not read more elements than the
    // field has; enableFlags at size 100 needs a count of at least 25.
    if (row.source == S::Setting &&
        (s.type == devmode::FieldType::I16 || row.size / 4 > s.field->count))
      return false;
    // A text row needs a wide field, an element inside the field's count, and maxUnits below the
    // field length; 255 therefore needs a length of at least 256.
    if (row.source == S::SettingText && (s.type != devmode::FieldType::WChar ||
                                         row.element >= s.field->count || row.maxUnits >= s.length))
      return false;
  }
  return true;
}
// A misspelled name or a wrong width fails the build instead of reading the wrong bytes at run
// time.
static_assert(NamesResolve());

// memcpy makes no assumption about the alignment of `out`.
void Put32(BYTE* at, std::uint32_t v) {
  std::memcpy(at, &v, 4);
}

// Copies up to maxUnits units, stopping at a terminator, then terminates.
void PutBoundedText(BYTE* at, const BYTE* from, std::size_t fieldUnits, std::size_t maxUnits) {
  // The copy stops at the first NUL, at maxUnits, or at the field length, whichever comes first.
  // With maxUnits 255 at most 512 bytes are written, the exact size of a Text row. Bytes after the
  // terminator keep the caller's content.
  std::size_t n = 0;
  for (; n < maxUnits && n < fieldUnits; ++n) {
    char16_t unit;
    std::memcpy(&unit, from + n * 2, 2);
    if (unit == 0) break;
    std::memcpy(at + n * 2, &unit, 2);
  }
  // The terminator is written even when the copy was cut short, so the output text is always
  // terminated.
  const char16_t zero = 0;
  std::memcpy(at + n * 2, &zero, 2);
}

// VxMfd devices always pass. Any other device needs a PostScript job and a StapleLocation option
// of StitchingReverse or StitchingReverseFold.
bool FoldStitchRuleHolds(PDEVOBJ pdevobj, const devmode::Record& s) {
  if (GetProductClass(pdevobj) == ProductClass::VxMfd) return true;
  return s.Get<"pdlType">() == kPdlPostScript &&
         (FeatureIs(pdevobj, u"StapleLocation", u"StitchingReverse") ||
          FeatureIs(pdevobj, u"StapleLocation", u"StitchingReverseFold"));
}

}  // namespace

std::span<const JsrRow> JobSettingsRecordLayout() {
  return kLayout;
}

// `out` must hold at least 11640 bytes. Zero rows clear their range, while NotWritten rows, and
// FoldStitch rows whose rule fails, leave the caller's bytes as they are.
void FillJobSettingsRecord(PDEVOBJ pdevobj, const PerJobRecord& record, BYTE* out) {
  const devmode::Record s(record.privateDM);
  const auto* recordBytes = reinterpret_cast<const BYTE*>(&record);
  for (const JsrRow& row : kLayout) {
    BYTE* at = out + row.offset;
    switch (row.source) {
      case S::Setting: {
        // Each element is taken from slot.Offset(element + i), so a multi-element row reads
        // consecutive elements of the field.
        const devmode::Slot slot = devmode::Locate(row.name);
        for (std::uint32_t i = 0; i < row.size / 4; ++i)
          std::memcpy(at + i * 4, s.bytes() + slot.Offset(row.element + i), 4);
        break;
      }
      case S::SettingText: {
        const devmode::Slot slot = devmode::Locate(row.name);
        PutBoundedText(at, s.bytes() + slot.Offset(row.element), slot.length, row.maxUnits);
        break;
      }
      case S::PaperPair:
        Put32(at, static_cast<std::uint32_t>(s.Get<"paperSelection.source">(row.element)));
        Put32(at + 4, static_cast<std::uint32_t>(s.Get<"paperSelection.media">(row.element)));
        break;
      case S::RecordField:
        // Four raw bytes are copied from the per-job record; the field at recordOffset is taken to
        // be 32 bits wide.
        std::memcpy(at, recordBytes + row.recordOffset, 4);
        break;
      case S::Constant:
        Put32(at, static_cast<std::uint32_t>(row.value));
        break;
      case S::Zero:
        std::memset(at, 0, row.size);
        break;
      case S::NotWritten:
        break;
      case S::ScaleForPdl:
        // For example, pdlType 3 writes 100 even when scaleToPercent is 80, while any other PDL
        // writes the 80.
        Put32(at, s.Get<"pdlType">() == kPdlPostScript ? 100 : s.Get<"scaleToPercent">());
        break;
      case S::LocalTime: {
        SYSTEMTIME now{};
        // SYSTEMTIME is eight WORDs, 16 bytes, which matches the row size.
        GetLocalTime(&now);
        std::memcpy(at, &now, sizeof now);
        break;
      }
      case S::AppExeName: {
        // A name of 300 units becomes 255 units. The 512-byte memset leaves every unit after the
        // name as NUL, including the terminator.
        std::u16string name = platform::FromAnsi(s.Text<"appExeName">());
        if (name.size() > kTextUnits - 1) name.resize(kTextUnits - 1);
        std::memset(at, 0, row.size);
        std::memcpy(at, name.data(), name.size() * 2);
        break;
      }
      case S::SpecialPages: {
        // Paper selection entry 4 is compared with entry 0; a different source or a different
        // media counts as a difference.
        const bool differs =
            s.Get<"paperSelection.source">(4) != s.Get<"paperSelection.source">(0) ||
            s.Get<"paperSelection.media">(4) != s.Get<"paperSelection.media">(0);
        // Writes 1 only when special pages are enabled, booklet is off and entry 4 differs from
        // entry 0; otherwise it writes 0.
        Put32(at, s.Get<"specialPagesEnabled">() != 0 && s.Get<"booklet">() == 0 && differs);
        break;
      }
      case S::FoldStitch:
        if (FoldStitchRuleHolds(pdevobj, s)) Put32(at, record.reverseOrderForFoldStitch);
        break;
      case S::PageExceptions: {
        // Each 120-byte entry holds the name in its first 100 bytes and 20 bytes copied from the
        // media slot; any bytes between the name's terminator and offset 100 keep the caller's
        // content.
        constexpr devmode::Slot names = devmode::Locate("pageExceptions.name");
        constexpr devmode::Slot media = devmode::Locate("pageExceptions.media");
        for (std::size_t i = 0; i < names.count(); ++i) {
          BYTE* entry = at + i * kPageExceptionSize;
          PutBoundedText(entry, s.bytes() + names.Offset(i), names.length, kPageExceptionNameUnits);
          // media, source, inUse and the two further words, unchanged
          std::memcpy(entry + 100, s.bytes() + media.Offset(i), 20);
        }
        break;
      }
    }
  }
}

}  // namespace kv
