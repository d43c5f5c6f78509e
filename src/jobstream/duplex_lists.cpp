// The queue's form, media and constraint-form lists, the size ranges the duplex unit can
// handle, and the managed printer's manual-duplex presentation.
#include "jobstream/duplex_lists.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "decoration/port_facts.h"
#include "diagnostics/allocator.h"
#include "jobstream/render_common.h"
#include "platform/device_capabilities.h"
#include "platform/last_error.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"
#include "settings/xml_config_file.h"

namespace kv {

namespace {

// Forms are compared by name, and kFormNameChars is the longest name the pairing accepts.
constexpr short kSimplex = 1;
constexpr std::size_t kFormNameChars = 32;
constexpr std::size_t kRangeChars = 1024;

struct FormPair {
  std::u16string_view form;
  std::u16string_view pair;
};
// Each large form is paired with its half-size form. The duplex range is tested against the pair's
// size instead of the large form's.
constexpr std::array<FormPair, 10> kFormPairs = {{
    {u"A3", u"A4"},
    {u"A2", u"A3"},
    {u"CSHEET", u"11x17"},
    {u"B4", u"A4"},
    {u"11x17", u"LETTER"},
    {u"TABLOID", u"LETTER"},
    {u"8K 273x394 mm", u"16K 197x273 mm"},
    {u"8K 270x390 mm", u"16K 195x270 mm"},
    {u"8K 260x368 mm", u"16K 184x260 mm"},
    {u"8K", u"16K"},
}};

// A printer-data list: a count and an array of 32-bit numbers. A negative count is none; the
// array is read only as far as its data goes.
std::vector<int32_t> ReadList(HANDLE printer, LPCWSTR countName, LPCWSTR arrayName) {
  const auto count = ReadPrinterDword(printer, nullptr, countName);
  // A missing or non-positive count gives an empty list.
  if (!count || static_cast<int32_t>(*count) <= 0) return {};
  std::vector<BYTE> data;
  if (!ReadPrinterBytes(printer, nullptr, arrayName, &data, nullptr)) return {};
  // The entry count is the smaller of the stated count and the whole 32-bit values in the data. A
  // count of 10 over 12 bytes reads 3 entries.
  const std::size_t entries =
      std::min<std::size_t>(static_cast<uint32_t>(*count), data.size() / sizeof(int32_t));
  std::vector<int32_t> list(entries);
  if (entries) std::memcpy(list.data(), data.data(), entries * sizeof(int32_t));
  return list;
}

bool Contains(const std::vector<int32_t>& list, int64_t value) {
  for (int32_t entry : list)
    if (entry == value) return true;
  return false;
}

void ForceManualDuplex(PerJobRecord& r, const devmode::Record& s) {
  s.Set<"manualDuplex">(1);
  r.manualDuplexActive = 1;
}

bool ListsApply(const devmode::Record& s) {
  // The lists apply only when the manual-duplex dialog is on, manual duplex is not yet set and the
  // job is not simplex.
  return s.Get<"manualDuplexDialog">() == 1 && s.Get<"manualDuplex">() == 0 &&
         s.Get<"duplex">() != kSimplex;
}

// Inches rounded to two decimals the way "%1.2f" prints them, whatever the locale.
double TwoDecimals(float inches) {
  char text[64];
  // to_chars does not depend on the locale, so 2100/254 = 8.2677 prints as "8.27" and reads back
  // as 8.27. If the print fails, the unrounded value is returned.
  const auto printed = std::to_chars(text, text + sizeof text, inches, std::chars_format::fixed, 2);
  double value = 0;
  if (printed.ec != std::errc()) return inches;
  std::from_chars(text, printed.ptr, value);
  return value;
}

// The four numbers of a range; nothing unless there are four finite, positive ones.
std::optional<std::array<double, 4>> RangeNumbers(std::u16string_view range) {
  std::array<double, 4> numbers{};
  std::size_t found = 0;
  std::size_t start = 0;
  // Tokens are split at 'x' or '_', and spaces are dropped. "8.27 x 11.69 _ 12 x 18" gives {8.27,
  // 11.69, 12, 18}. Any non-ASCII character, an empty or malformed token, or fewer than four
  // numbers gives nothing.
  while (found < numbers.size() && start <= range.size()) {
    std::size_t end = range.find_first_of(u"x_", start);
    if (end == std::u16string_view::npos) end = range.size();
    std::string token;
    for (char16_t c : range.substr(start, end - start)) {
      if (c > 0x7F) return std::nullopt;
      if (c != u' ') token.push_back(static_cast<char>(c));
    }
    double value = 0;
    const auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != token.data() + token.size()) value = 0;
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    numbers[found++] = value;
    // After the last token, start becomes size + 1, which ends the loop.
    start = end + 1;
  }
  if (found < numbers.size()) return std::nullopt;
  return numbers;
}

// The device's name for the page's paper is a user-defined form of the queue.
bool PaperIsUserForm(HANDLE printer, const DEVMODEW& pub) {
  const auto name = PrinterName(printer);
  if (!name) return false;
  DWORD idCount = 0, nameCount = 0;
  WORD* ids = nullptr;
  WCHAR* names = nullptr;
  std::size_t i = 0;
  // The index of the page's paper id selects the matching name slot. If the id is not found, index
  // stays 0.
  if (CVXCommon::GetPaperSizeIndices(name->c_str(), &pub, &idCount, &ids)) {
    for (DWORD k = 0; k < idCount; ++k)
      if (ids[k] == pub.dmPaperSize) {
        i = k;
        break;
      }
  }
  bool user = false;
  if (CVXCommon::GetPaperNames(name->c_str(), &pub, &nameCount, &names) && i < nameCount) {
    // Names lie in fixed slots of kCapabilityNameChars, each bounded because it may fill its slot.
    const WCHAR* slot = names + i * kCapabilityNameChars;
    const std::u16string_view paper(slot, platform::BoundedLength(slot, kCapabilityNameChars));
    for (const QueueForm& form : QueueForms(printer))
      if (form.name == paper) {
        user = form.flags == FORM_USER;
        break;
      }
  }
  // Both capability buffers are released on every path that gets past the printer name.
  ReleaseRecord(ids);
  ReleaseRecord(names);
  return user;
}

}  // namespace

std::vector<QueueForm> QueueForms(HANDLE printer) {
  DWORD needed = 0, count = 0;
  // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER. Any other
  // outcome, a size of 0 or a size above kMaxValueBytes, gives an empty list.
  if (!printer || EnumFormsW(printer, 1, nullptr, 0, &needed, &count)) return {};
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0 || needed > kMaxValueBytes)
    return {};
  std::vector<BYTE> block(needed);
  if (!EnumFormsW(printer, 1, block.data(), needed, &needed, &count)) return {};
  // The count is clamped to the records that fit in the block. Each record is copied out with
  // memcpy so no misaligned pointer is read.
  count = std::min<DWORD>(count, static_cast<DWORD>(block.size() / sizeof(FORM_INFO_1W)));
  std::vector<QueueForm> forms;
  for (DWORD i = 0; i < count; ++i) {
    FORM_INFO_1W info;
    std::memcpy(&info, block.data() + i * sizeof info, sizeof info);
    forms.push_back({std::u16string(StringIn(block, info.pName)), info.Size, info.Flags});
  }
  return forms;
}

void PairedFormSize(const std::vector<QueueForm>& forms, long* width, long* length) {
  const QueueForm* page = nullptr;
  for (const QueueForm& form : forms)
    if (form.size.cx / 100 == *width && form.size.cy / 100 == *length) page = &form;
  if (!page || page->name.size() > kFormNameChars) return;
  // Only the first pair entry whose name matches is tried. A3 (2970 x 4200) becomes A4 (2100 x
  // 2970) if the queue has A4; otherwise the size is left unchanged.
  for (const FormPair& pair : kFormPairs) {
    if (!platform::EqualsIgnoreCase(page->name, pair.form)) continue;
    for (const QueueForm& form : forms)
      if (platform::EqualsIgnoreCase(form.name, pair.pair)) {
        *width = form.size.cx / 100;
        *length = form.size.cy / 100;
        return;
      }
    return;
  }
}

SizeRange CheckSizeRange(HANDLE printer, std::u16string_view range, const DEVMODEW& pub) {
  long width = pub.dmPaperWidth;
  long length = pub.dmPaperLength;
  PairedFormSize(QueueForms(printer), &width, &length);
  // Tenths of a millimetre divided by 254 gives inches, rounded to two decimals as in the range
  // text.
  const double w = TwoDecimals(static_cast<float>(width) / 254.0f);
  const double l = TwoDecimals(static_cast<float>(length) / 254.0f);
  const auto numbers = RangeNumbers(range);
  if (!numbers) return SizeRange::Unusable;
  const auto [a, b, c, d] = *numbers;
  // A range is usable only if minW ≤ minL, maxW ≤ maxL, minW ≤ maxW and minL ≤ maxL. Inside means
  // the width lies in [minW, maxW] and the length in [minL, maxL].
  if (a > b || c > d || a > c || b > d) return SizeRange::Unusable;
  return a <= w && w <= c && b <= l && l <= d ? SizeRange::Inside : SizeRange::Outside;
}

void ApplyConstraintFormList(PDEVOBJ pdevobj, PerJobRecord& r) {
  if (!pdevobj || !pdevobj->pPublicDM) return;
  const auto list =
      ReadList(pdevobj->hPrinter, u"VXConstraintFormCount", u"VXCONSTRAINTFORMINFOREGDATA");
  // A paper in the constraint list clears alternateLetterhead; other papers leave it unchanged.
  if (Contains(list, pdevobj->pPublicDM->dmPaperSize)) r.alternateLetterhead = 0;
}

void ApplyMediaList(PDEVOBJ pdevobj, PerJobRecord& r, const devmode::Record& s) {
  if (!pdevobj || !pdevobj->pPublicDM || !s.bytes() || !ListsApply(s)) return;
  const auto list =
      ReadList(pdevobj->hPrinter, u"VXMediaTypeCountRegKey", u"VXMediaTypeInfoRegKey");
  if (list.empty()) return;
  bool force = Contains(list, pdevobj->pPublicDM->dmMediaType);
  // Besides the public media type, the media of paper-selection slots 1, 2, 4, 5 and 6 are
  // checked; any match forces manual duplex.
  for (std::size_t i : {1, 2, 4, 5, 6})
    force = force || Contains(list, s.Get<"paperSelection.media">(i));
  if (force) ForceManualDuplex(r, s);
}

void ApplyFormList(PDEVOBJ pdevobj, PerJobRecord& r, const devmode::Record& s) {
  // Fit-to-paper turns the form checks off.
  if (!pdevobj || !pdevobj->pPublicDM || !s.bytes() || !ListsApply(s) || s.Get<"fitToPaper">() != 0)
    return;
  HANDLE printer = pdevobj->hPrinter;
  const DEVMODEW& pub = *pdevobj->pPublicDM;
  const auto list = ReadList(printer, u"VXFormCount", u"VXFORMINFOREGDATA");
  if (list.empty()) return;
  if (Contains(list, pub.dmPaperSize)) {
    ForceManualDuplex(r, s);
    return;
  }
  if (ReadPrinterDword(printer, nullptr, u"VXCustomPaperSizeCount").value_or(0) != 0) {
    std::u16string ranges;
    if (!ReadPrinterText(printer, nullptr, u"VXCustomPaperSizeDimensions", kRangeChars, &ranges))
      return;
    // Only the first range, the text before the first '^', is checked. Only Outside forces manual
    // duplex; an Unusable range does not.
    const std::u16string_view first = std::u16string_view(ranges).substr(0, ranges.find(u'^'));
    if (CheckSizeRange(printer, first, pub) == SizeRange::Outside) ForceManualDuplex(r, s);
    return;
  }
  // With no custom size count, a user-defined form is enough to force manual duplex.
  if (PaperIsUserForm(printer, pub)) ForceManualDuplex(r, s);
}

int ReadManualDuplexConfig(PDEVOBJ pdevobj, PerJobRecord& r, const CVXXmlParserCommon& config,
                           std::u16string_view model) {
  FeatureItem* items = nullptr;
  int32_t count = 0;
  if (!config.GetFeatureItems(u"ManualDuplex", model, &items, &count)) return 0;
  bool rotateGiven = false;
  for (int32_t i = 0; i < count; ++i) {
    // Items without a name are skipped. A missing default value counts as empty, which matches
    // "TRUE", "Modal" and "UserRotate" as false.
    if (!items[i].name) continue;
    const std::u16string_view name = *items[i].name;
    const std::u16string_view value =
        items[i].defaultValue ? std::u16string_view(*items[i].defaultValue) : std::u16string_view();
    using platform::EqualsIgnoreCase;
    if (EqualsIgnoreCase(name, u"VXMapManualFeedToTray1")) {
      r.mapManualFeedToTray1 = EqualsIgnoreCase(value, u"TRUE");
    } else if (EqualsIgnoreCase(name, u"VXManualDuplexPageOrder")) {
      // Any value except "OddPagesFirst", including an empty one, puts even pages first.
      r.manualDuplexEvenFirst = !EqualsIgnoreCase(value, u"OddPagesFirst");
    } else if (EqualsIgnoreCase(name, u"VXManualDuplexDialogModel")) {
      r.manualDuplexDialogModal = EqualsIgnoreCase(value, u"Modal");
    } else if (EqualsIgnoreCase(name, u"VXManualDuplexPageRotate")) {
      r.manualDuplexRotate = EqualsIgnoreCase(value, u"UserRotate");
      rotateGiven = true;
    }
  }
  // The items are freed once the loop ends, so no item is read after this call.
  CVXXmlParserCommon::FreeFeatureItems(items, count);
  // Without an explicit rotate entry, the record rotates unless the VXOrientRotate180 feature
  // exists.
  if (!rotateGiven) r.manualDuplexRotate = !FeatureExists(pdevobj, u"VXOrientRotate180");
  return count > 0 ? 1 : 0;
}

void ReadManagedManualDuplexPresentation(PDEVOBJ pdevobj, PerJobRecord& r) {
  // Each missing step (option, helper file, model name, loaded configuration) returns early and
  // leaves the record unchanged.
  if (!pdevobj) return;
  const auto option = ReadFeature(pdevobj, u"VXXMLFileUsed");
  if (!option) return;
  std::u16string path;
  if (!FindXmlHelperFile(pdevobj->hPrinter, *option, XmlNameRule::Contains, &path)) return;
  const auto modelBytes = GetModelName(pdevobj->hPrinter);
  if (!modelBytes) return;
  const std::u16string model = TextOfValue(modelBytes->data(), modelBytes->size());
  if (model.empty()) return;
  CVXXmlParserCommon config(path);
  if (config.IsLoaded()) ReadManualDuplexConfig(pdevobj, r, config, model);
}

}  // namespace kv
