/*
 * Reads driver feature options and writes job bytes. GetFeatureOption turns the feature name into
 * a bounded ANSI keyword, re-stores the plug-in section if it is in working form, asks the per-job
 * record's service interface for the setting into a narrow buffer, and converts the answer back to
 * wide. ReadFeature wraps it with tracing, and FeatureExists, FeatureIs, MatchFeatureTable and
 * GetProductClass are built on ReadFeature. Each of the three output routes skips empty input and
 * clamps the byte count to a DWORD.
 */
#include "jobstream/render_common.h"

#include <cstring>
#include <limits>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "frame/per_job_record.h"
#include "platform/ansi_text.h"
#include "platform/read_trace.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

// One unit of each kFeatureChars buffer is kept for the terminator, so texts hold at most 255
// units.
constexpr std::size_t kFeatureTextMax = kFeatureChars - 1;

// Sizes beyond the DWORD range are clamped to its maximum, so only that many bytes are offered to
// the core.
DWORD CountOf(std::string_view bytes) {
  return bytes.size() > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                          : static_cast<DWORD>(bytes.size());
}

// The core answers while holding its section; it must hold the stored form then.
void KeepSectionStored(PDEVOBJ pdevobj) {
  auto* section = static_cast<BYTE*>(pdevobj->pOEMDM);
  if (!section) return;
  DWORD signature = 0;
  // The signature sits at bytes 4 to 7 of the section; memcpy reads it without assuming alignment.
  std::memcpy(&signature, section + 4, sizeof signature);
  // Only a section marked with the working signature is compressed; any other form is left alone.
  if (signature != devmode::kWorkingSignature) return;
  // Only the section's own bytes are read; a failed compression leaves it as it was.
  devmode::StoreWorkingForm(section, kStoredSectionSize, section, kStoredSectionSize);
}

}  // namespace

int GetFeatureOption(PDEVOBJ pdevobj, LPCWSTR feature, WCHAR* wide, char* narrow, DWORD) {
  PerJobRecord* record = RecordOf(pdevobj);
  // Without a record, its service interface, a feature name or a narrow buffer, nothing is written
  // to either output.
  if (!record || !record->driverHelp || !feature || !narrow) return kFeatureMissing;

  char keyword[kFeatureChars];
  // The name is bounded in UTF-16 units first; a multi-byte code page can still yield more bytes,
  // so the copy below cuts again at 255.
  const std::string ansi = platform::ToAnsi(
      std::u16string_view(feature, platform::BoundedLength(feature, kFeatureTextMax)));
  const std::size_t n = ansi.size() < kFeatureTextMax ? ansi.size() : kFeatureTextMax;
  std::memcpy(keyword, ansi.data(), n);
  keyword[n] = 0;

  // Clearing the buffer means an answer the core leaves unwritten reads as empty, which is
  // reported as missing.
  std::memset(narrow, 0, kFeatureChars);
  KeepSectionStored(pdevobj);

  DWORD needed = 0, returned = 0;
  // The needed and returned counts are not used; only the buffer's contents decide the result.
  record->driverHelp->DrvGetDriverSetting(pdevobj, keyword, narrow, kFeatureChars, &needed,
                                          &returned);
  narrow[kFeatureTextMax] = 0;  // the core's answer may fill the whole buffer
  if (!narrow[0]) return kFeatureMissing;
  if (wide) {
    const std::u16string text = platform::FromAnsi(std::string_view(narrow, std::strlen(narrow)));
    // The wide copy is capped like the narrow one: a 300-unit conversion keeps 255 units plus the
    // terminator.
    const std::size_t units = text.size() < kFeatureTextMax ? text.size() : kFeatureTextMax;
    std::memcpy(wide, text.data(), units * sizeof(WCHAR));
    wide[units] = 0;
  }
  return kFeaturePresent;
}

std::optional<std::u16string> ReadFeature(PDEVOBJ pdevobj, std::u16string_view feature) {
  WCHAR name[kFeatureChars];
  // The view is copied into a terminated buffer because GetFeatureOption takes a terminated name;
  // longer names are cut at 255 units.
  const std::size_t n = feature.size() < kFeatureTextMax ? feature.size() : kFeatureTextMax;
  std::memcpy(name, feature.data(), n * sizeof(WCHAR));
  name[n] = 0;
  WCHAR wide[kFeatureChars] = {};
  char narrow[kFeatureChars];
  const bool present = GetFeatureOption(pdevobj, name, wide, narrow, 0) == kFeaturePresent;
  // Tracing is skipped unless enabled; a missing option is traced as "(not set)".
  if (platform::ReadsTraced())
    platform::TraceRead("feature", platform::Utf8(feature),
                        present ? std::u16string_view(wide) : u"(not set)");
  if (!present) return std::nullopt;
  return std::u16string(wide);
}

bool FeatureExists(PDEVOBJ pdevobj, std::u16string_view feature) {
  return ReadFeature(pdevobj, feature).has_value();
}

bool FeatureIs(PDEVOBJ pdevobj, std::u16string_view feature, std::u16string_view option) {
  const auto value = ReadFeature(pdevobj, feature);
  // A missing feature is false, not an error; the match ignores case.
  return value && platform::EqualsIgnoreCase(*value, option);
}

bool OptionIsAnyOf(std::u16string_view option, std::span<const std::u16string_view> keywords) {
  for (std::u16string_view k : keywords)
    if (platform::EqualsIgnoreCase(option, k)) return true;
  return false;
}

// The first exact match wins: with keywords {"A4", "Letter"}, an option of "Letter" gives 1, while
// "letter" gives nothing.
std::optional<uint32_t> MatchFeatureTable(PDEVOBJ pdevobj, std::u16string_view feature,
                                          std::span<const std::u16string_view> keywords) {
  const auto value = ReadFeature(pdevobj, feature);
  if (!value) return std::nullopt;
  for (std::size_t i = 0; i < keywords.size(); ++i)
    if (*value == keywords[i]) return static_cast<uint32_t>(i);
  return std::nullopt;
}

ProductClass GetProductClass(PDEVOBJ pdevobj) {
  const auto value = ReadFeature(pdevobj, u"ProductClass");
  // A missing feature and an unknown option both fall back to Plain.
  if (!value) return ProductClass::Plain;
  if (platform::EqualsIgnoreCase(*value, u"VXMFD")) return ProductClass::VxMfd;
  if (platform::EqualsIgnoreCase(*value, u"CanonMFD")) return ProductClass::CnMfd;
  return ProductClass::Plain;
}

DWORD WriteJobData(PDEVOBJ pdevobj, const void* bytes, DWORD count) {
  PerJobRecord* record = RecordOf(pdevobj);
  // A null pointer with a zero count passes through to the core; a null pointer with bytes to
  // write returns 0.
  if (!record || !record->driverHelp || (!bytes && count)) return 0;
  DWORD written = 0;
  record->driverHelp->DrvWriteSPBuf(pdevobj, const_cast<void*>(bytes), count, &written);
  return written;
}

void OutputRoutes::JobData(std::string_view bytes) const {
  if (bytes.empty()) return;
  WriteJobData(pdevobj_, bytes.data(), CountOf(bytes));
}

void OutputRoutes::Command(std::string_view bytes) const {
  // Route B writes nothing when Command received no service interface.
  if (bytes.empty() || !commandHelp_) return;
  DWORD written = 0;
  commandHelp_->DrvWriteSPBuf(pdevobj_, const_cast<char*>(bytes.data()), CountOf(bytes), &written);
}

void OutputRoutes::Spool(std::string_view bytes) const {
  // Every link from the device object to the spool routine is checked before the call.
  if (bytes.empty() || !pdevobj_ || !pdevobj_->pDrvProcs || !pdevobj_->pDrvProcs->DrvWriteSpoolBuf)
    return;
  pdevobj_->pDrvProcs->DrvWriteSpoolBuf(pdevobj_, const_cast<char*>(bytes.data()), CountOf(bytes));
}

}  // namespace kv
