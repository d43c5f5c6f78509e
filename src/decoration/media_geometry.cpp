// Media type, scale value, custom paper size, image shift, fold adjustments and the last-page
// flag.
#include "decoration/media_geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decoration/media_geometry_fragments.h"
#include "diagnostics/allocator.h"
#include "jobstream/bounded_text.h"
#include "jobstream/injection_context.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"
#include "platform/device_capabilities.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

namespace fr = fragments;

constexpr std::size_t kMediaFragmentBytes = 256;
constexpr double kMicronsPerInch = 25400.0;
constexpr double kPointsPerInch = 72.0;

// Every writer in this file except WriteLastPageFlag sends its text through this one call.
void Spool(PDEVOBJ pdevobj, const BoundedText& text) {
  OutputRoutes(pdevobj, nullptr).Spool(text);
}

// Names of a multi-string, read within its bytes.
std::vector<std::u16string> MultiStringNames(const std::vector<BYTE>& data) {
  // Copies one UTF-16 unit at a time, so the byte buffer needs no alignment, and an odd trailing
  // byte is ignored. An empty name (a double terminator) ends the list, and a last name with no
  // terminator is still kept. Example: A\0BC\0\0 gives A and BC.
  std::vector<std::u16string> names;
  const std::size_t units = data.size() / sizeof(char16_t);
  std::u16string current;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, data.data() + i * sizeof c, sizeof c);
    if (c != 0) {
      current.push_back(c);
      continue;
    }
    if (current.empty()) break;
    names.push_back(std::move(current));
    current.clear();
  }
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

// A truncated product that fits an int, or nothing.
std::optional<int> TruncatedInt(float value) {
  // Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. NaN, infinities and values outside
  // int give nothing, so no out-of-range conversion takes place.
  if (!std::isfinite(value)) return std::nullopt;
  const double t = std::trunc(static_cast<double>(value));
  if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(t);
}

void AppendShift(BoundedText& text, int64_t value) {
  text.AppendFormat("%lld.0", static_cast<long long>(value));
}

}  // namespace

std::optional<int> RoundPoints(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // Example: 612.35 has tenths 6123 and digit 3, so the result is floor, 612; 612.45 has digit 4,
  // so the result is ceil, 613. For a negative x the remainder is zero or negative, always below
  // 4, so negative values always round down.
  const double tenths = std::trunc(x * 10.0);
  // This keeps the int64 cast in range; any larger magnitude could not fit an int anyway.
  if (std::fabs(tenths) > 9.0e15) return std::nullopt;
  const auto digit = static_cast<int64_t>(tenths) % 10;
  const double rounded = digit < 4 ? std::floor(x) : std::ceil(x);
  if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(rounded);
}

// When the user's VXBIDIInfo subkey opens, it alone decides, even if its value is absent (the data
// then stays empty). The BidiCache printer data is read only when that subkey cannot be opened.
std::vector<std::u16string> UserDefinedMedia(HANDLE printer) {
  std::vector<BYTE> data;
  bool read = false;
  if (HKEY user = CVXCommon::OpenUserPrinterKey(printer, false, nullptr)) {
    HKEY bidi = nullptr;
    if (RegOpenKeyExW(user, u"VXBIDIInfo", 0, KEY_READ, &bidi) == ERROR_SUCCESS) {
      read = true;
      ReadRegistryBytes(bidi, u"UserDefinedMedia", &data, nullptr);
      RegCloseKey(bidi);
    }
    RegCloseKey(user);
  }
  if (!read)
    ReadPrinterBytes(printer, u"PrinterDriverData\\BidiCache", u"UserDefinedMedia", &data, nullptr);
  return MultiStringNames(data);
}

std::string PsStringBody(std::string_view utf8, std::size_t maxBytes) {
  std::string body;
  // A character is a byte plus the continuation bytes (10xxxxxx) that follow it. Only a
  // single-byte \, ( or ) is escaped, and it takes two bytes. The first character that does not
  // fit ends the body. Example: a(b with maxBytes 3 gives a\( and stops before b.
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;  // a whole character
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    const bool escaped = n == 1 && (utf8[i] == '\\' || utf8[i] == '(' || utf8[i] == ')');
    if (body.size() + n + (escaped ? 1 : 0) > maxBytes) break;
    if (escaped) body.push_back('\\');
    body.append(utf8.substr(i, n));
    i += n;
  }
  return body;
}

// Writes only when the device reported user-defined media and the job's dmMediaType maps, by index
// in the capability lists, to a name among them (case ignored). Each id that matches writes the
// deferred-selection line and then a MediaType request.
void WriteMediaType(PDEVOBJ pdevobj) {
  if (!pdevobj || !pdevobj->pPublicDM) return;
  const std::vector<std::u16string> userMedia = UserDefinedMedia(pdevobj->hPrinter);
  if (userMedia.empty()) return;
  const auto printer = PrinterName(pdevobj->hPrinter);
  if (!printer) return;
  DWORD idCount = 0, nameCount = 0;
  DWORD* ids = nullptr;
  WCHAR* names = nullptr;
  const bool haveIds = CVXCommon::GetMediaTypeIndices(printer->c_str(), &idCount, &ids);
  const bool haveNames = CVXCommon::GetMediaTypeNames(printer->c_str(), &nameCount, &names);
  // The id and name arrays are paired by index, so differing counts or empty lists write nothing.
  if (haveIds && haveNames && idCount == nameCount && idCount > 0) {
    for (DWORD i = 0; i < idCount; ++i) {
      if (ids[i] != pdevobj->pPublicDM->dmMediaType) continue;
      // Each name has a fixed slot of kCapabilityNameChars units and may have no terminator, so
      // its length is bounded by the slot.
      const WCHAR* slot = names + std::size_t{i} * kCapabilityNameChars;
      const std::u16string_view name(slot, platform::BoundedLength(slot, kCapabilityNameChars));
      // A slot that holds only a blank is skipped.
      if (name == u" ") continue;
      bool listed = false;
      for (const auto& media : userMedia)
        listed = listed || platform::EqualsIgnoreCase(media, name);
      if (!listed) continue;
      TextBuffer<kMediaFragmentBytes> deferred;
      deferred.Copy(fr::kDeferredMedia);
      Spool(pdevobj, deferred);
      // The name is cut so that its string and the request always close.
      TextBuffer<kMediaFragmentBytes> request;
      // The body's room is the capacity less the terminator and both fixed parts, so the closing
      // text always fits after a cut name.
      const std::size_t room =
          request.capacity() - 1 - fr::kMediaTypeStart.size() - fr::kMediaTypeEnd.size();
      request.Copy(fr::kMediaTypeStart)
          .Append(PsStringBody(platform::Utf8(name), room))
          .Append(fr::kMediaTypeEnd);
      Spool(pdevobj, request);
    }
  }
  // Both arrays are released on every path after the lookups, including mismatched counts.
  ReleaseRecord(ids);
  ReleaseRecord(names);
}

int WriteScaleValue(PDEVOBJ pdevobj, const devmode::Record& s) {
  if (!s.bytes()) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const uint32_t scale = s.Get<"scaleToPercent">();
  // At 100 percent nothing is written but the result is still 1. Example: 75 writes
  // /vxicdscalevalue 75 def.
  if (scale != 100) {
    Fragment text;
    text.AppendFormat(fr::kScaleValue, static_cast<int>(scale));
    Spool(pdevobj, text);
  }
  return 1;
}

int WriteCustomPaperSize(PDEVOBJ pdevobj, const devmode::Record& s) {
  if (!s.bytes()) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // Returns 0 without writing unless VXPSAutoScaling is set to VXCustomPaperSize.
  if (!FeatureIs(pdevobj, u"VXPSAutoScaling", u"VXCustomPaperSize")) return 0;
  // The sizes are in microns: 215900 / 25400 = 8.5 inches, and 8.5 * 72 = 612 points.
  const float inchesWide = s.Get<"scaleWidth">() / static_cast<float>(kMicronsPerInch);
  const float inchesHigh = s.Get<"scaleHeight">() / static_cast<float>(kMicronsPerInch);
  const auto width = RoundPoints(inchesWide * static_cast<float>(kPointsPerInch));
  const auto height = RoundPoints(inchesHigh * static_cast<float>(kPointsPerInch));
  if (!width || !height) return 0;
  Fragment text;
  text.AppendFormat(fr::kCustomSize, *width, *height);
  Spool(pdevobj, text);
  return 1;
}

void WriteImageShift(PDEVOBJ pdevobj, const devmode::Record& s) {
  if (!pdevobj || !s.bytes()) return;
  // Entries 5 to 8 are read as signed 32-bit, doubled in 64 bits so the doubling cannot overflow,
  // and negated for booklet jobs. Entries 0 and 1 enable the front and back sides, and entry 2
  // selects reduce-to-fit.
  const auto shift = [&](std::size_t i) {
    const auto value = static_cast<int64_t>(static_cast<int32_t>(s.Get<"imageShift">(i))) * 2;
    return s.Get<"booklet">() != 0 ? -value : value;
  };
  const int64_t fx = shift(7), fy = shift(5), bx = shift(8), by = shift(6);
  const std::string_view reduce = s.Get<"imageShift">(2) ? fr::kReduceToFitOn : fr::kReduceToFitOff;
  Fragment text;
  if (s.Get<"imageShift">(0) && (fx || fy)) {
    text.Append(fr::kShiftFront).Append(fr::kShiftDetails);
    if (fx) AppendShift(text.Append(fr::kShiftFrontX), fx);
    // When an X value was written, Y continues the same dictionary; otherwise Y opens it.
    if (fy) AppendShift(text.Append(fx ? fr::kShiftFrontYAfterX : fr::kShiftFrontYFirst), fy);
    text.Append(reduce).Append(fr::kShiftEnd);
  }
  if (s.Get<"imageShift">(1) && (bx || by)) {
    text.Append(fr::kShiftBack).Append(fr::kShiftBackDetails);
    if (bx) AppendShift(text.Append(fr::kShiftBackX), bx);
    if (by) AppendShift(text.Append(bx ? fr::kShiftBackYAfterX : fr::kShiftBackYFirst), by);
    text.Append(reduce).Append(fr::kShiftEnd);
  }
  // The line break is spooled even when neither side wrote anything.
  text.Append("\r\n");
  Spool(pdevobj, text);
}

bool HasFoldAdjustments(PDEVOBJ pdevobj) {
  return FeatureExists(pdevobj, u"VXSilverFoldAdjustments");
}

void WriteFoldAdjustments(PDEVOBJ pdevobj, const devmode::Record& s) {
  if (!pdevobj || !s.bytes()) return;
  // Coarse units scale by 250 and fine units by 10. Example: 1.5 coarse gives 375, and 1.5 fine
  // gives 15.
  const float k = s.Get<"foldAdjustCoarseUnits">() ? 250.0f : 10.0f;
  const auto adj1 = TruncatedInt(s.Get<"foldAdjust1">() * k);
  const auto adj2 = TruncatedInt(s.Get<"foldAdjust2">() * k);
  const struct {
    std::optional<int> value;
    std::string_view start;
    std::string_view tail;
  } lines[] = {{adj1, fr::kFold1, fr::kFold1Tail}, {adj2, fr::kFold2, fr::kFold2Tail}};
  for (const auto& line : lines) {
    // An adjustment that does not fit an int is skipped on its own; the other one is still
    // written.
    if (!line.value) continue;
    Fragment text;
    // Non-negative values get an explicit plus sign and negative values keep their minus sign, so
    // 15 writes FLD01:+15.
    text.Copy(line.start).Append(*line.value >= 0 ? "+" : "").AppendFormat("%d", *line.value);
    text.Append(fr::kFoldEnd).Append(line.tail);
    Spool(pdevobj, text);
  }
}

int WriteLastPageFlag(const PerJobRecord* record, PDEVOBJ pdevobj) {
  // Writes through DrvWriteSpoolBuf directly instead of Spool, so a short write can be seen and
  // gives 0.
  if (!record || !pdevobj || !pdevobj->pDrvProcs || !pdevobj->pDrvProcs->DrvWriteSpoolBuf) return 0;
  const std::string_view text = record->isLastPage ? fr::kLastPageTrue : fr::kLastPageFalse;
  const DWORD count = static_cast<DWORD>(text.size());
  const DWORD written =
      pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<char*>(text.data()), count);
  return written == count ? 1 : 0;
}

// These adapters for injection contexts drop the return values of the device-object forms.
void WriteMediaType(InjectionContext& ctx) {
  WriteMediaType(ctx.pdevobj);
}
void WriteScaleValue(InjectionContext& ctx) {
  WriteScaleValue(ctx.pdevobj, ctx.settings);
}
void WriteCustomPaperSize(InjectionContext& ctx) {
  WriteCustomPaperSize(ctx.pdevobj, ctx.settings);
}
void WriteImageShift(InjectionContext& ctx) {
  WriteImageShift(ctx.pdevobj, ctx.settings);
}
bool HasFoldAdjustments(InjectionContext& ctx) {
  return HasFoldAdjustments(ctx.pdevobj);
}
void WriteFoldAdjustments(InjectionContext& ctx) {
  WriteFoldAdjustments(ctx.pdevobj, ctx.settings);
}
void WriteLastPageFlag(InjectionContext& ctx) {
  WriteLastPageFlag(&ctx.record, ctx.pdevobj);
}

}  // namespace kv
