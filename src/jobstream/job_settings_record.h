// The job-settings record the print processor asks for with private escape 3880: one fixed
// 11640-byte little-endian record, laid out below as data. Ranges marked NotWritten keep the
// caller's bytes; the writer never clears the record first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

inline constexpr std::size_t kJobSettingsRecordSize = 11640;

enum class JsrSource : std::uint8_t {
  Setting,         // 32-bit settings field(s) `name`, from element `element`, size / 4 of them
  SettingText,     // wide settings text `name`[element], at most maxUnits units, terminated
  PaperPair,       // settings paperSelection[element]: source, media
  RecordField,     // 32-bit per-job record field at recordOffset
  Constant,        // the 32-bit value
  Zero,            // reserved, written as zero
  NotWritten,      // the caller's bytes stay
  ScaleForPdl,     // 100 for a PostScript job, else scaleToPercent
  LocalTime,       // SYSTEMTIME of the fill
  AppExeName,      // appExeName from the ANSI code page, padded with NULs to 256 units
  SpecialPages,    // the special-pages flag
  FoldStitch,      // reverseOrderForFoldStitch, only under its rule; otherwise not written
  PageExceptions,  // the 30 page exceptions, 120 bytes each
};

struct JsrRow {
  std::uint32_t offset;
  std::uint32_t size;
  JsrSource source;
  const char* name = nullptr;  // settings field
  std::uint32_t element = 0;
  std::uint32_t recordOffset = 0;
  std::uint32_t maxUnits = 0;
  std::int32_t value = 0;
};

// In offset order; the rows tile the record exactly.
std::span<const JsrRow> JobSettingsRecordLayout();

// Fills `out` (at least kJobSettingsRecordSize bytes) from the settings and the record.
void FillJobSettingsRecord(PDEVOBJ pdevobj, const PerJobRecord& record, BYTE* out);

}  // namespace kv
