/*
 * Makes names fit for the character set of the job's PJL encoding and for quoted PJL values.
 * PjlEncodingName maps the record's index to a name, and ModeOf maps that name to one of three
 * filters. SanitizeUnits replaces each code unit the filter refuses with "~", and text that
 * becomes nothing but tildes is cleared. ResolvePjlUserName runs the same filter on the user name
 * and falls back to a resource string. Utf8Prefix cuts UTF-8 on a character boundary.
 */
#include "jobstream/pjl_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "frame/per_job_record.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/platform_facts.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr std::array<std::u16string_view, 5> kEncodingNames = {
    u"INVALID_VXENCODING", u"UTF8", u"7bitEncoding", u"8bitEncoding", u"UTF8Subset"};

// Ranges of code units the UTF-8 mode never sends, inclusive.
constexpr std::pair<char16_t, char16_t> kUtf8Excluded[] = {
    {0x7F, 0x9F},     {0x218, 0x2FF},   {0x346, 0x35F},   {0x362, 0x400},   {0x4FA, 0xEDB},
    {0xEDE, 0x10FF},  {0x11FA, 0x1DFF}, {0x1EFA, 0x1FFF}, {0x2047, 0x209F}, {0x20AD, 0x20CF},
    {0x20E2, 0x245F}, {0x24EB, 0x2FFF}, {0x31A0, 0x31FF}, {0x3244, 0x325F}, {0x32B1, 0x32BF},
    {0x33FF, 0x4DFF}, {0xA000, 0xABFF}, {0xD7A4, 0xF8FF}, {0xFA2E, 0xFF00}, {0xFFEF, 0xFFFF},
};

// Single code units the UTF-8 mode never sends, sorted.
constexpr char16_t kUtf8ExcludedUnits[] = {
    34,    47,    502,   503,   504,   505,   1037,  1104,  1117,  1159,  1160,  1161,  1162,
    1163,  1164,  1165,  1166,  1167,  1221,  1222,  1225,  1226,  1229,  1230,  1231,  1260,
    1261,  1270,  1271,  4442,  4443,  4444,  4445,  4446,  4447,  4448,  4515,  4516,  4517,
    4518,  4519,  7836,  7837,  7838,  7839,  8203,  8204,  8205,  8206,  8207,  8232,  8233,
    8234,  8235,  8236,  8237,  8238,  8239,  12344, 12345, 12346, 12347, 12348, 12349, 12350,
    12352, 12437, 12438, 12439, 12440, 12447, 12448, 12543, 12544, 12545, 12546, 12547, 12548,
    12589, 12590, 12591, 12592, 12645, 12687, 12829, 12830, 12831, 12924, 12925, 12926, 13004,
    13005, 13006, 13007, 13055, 13175, 13176, 13177, 13178, 13278, 13279, 65375, 65376, 65471,
    65472, 65473, 65480, 65481, 65488, 65489, 65496, 65497, 65501, 65502, 65503, 65511,
};
// Allowed searches this list with binary search, so it must stay sorted.
static_assert(std::size(kUtf8ExcludedUnits) == 116);

enum class Mode { Utf8, EightBit, SevenBit };

// Only "UTF8" and "8bitEncoding" are matched. Any other name, "UTF8Subset" and the invalid one
// included, gets the seven-bit filter.
Mode ModeOf(std::u16string_view encoding) {
  if (encoding == u"UTF8") return Mode::Utf8;
  if (encoding == u"8bitEncoding") return Mode::EightBit;
  return Mode::SevenBit;
}

bool Allowed(char16_t c, Mode mode) {
  // Control units and the quotation mark are refused in every mode.
  if (c < 0x20 || c == 0x22) return false;
  switch (mode) {
    case Mode::Utf8:
      for (const auto& [low, high] : kUtf8Excluded)
        if (c >= low && c <= high) return false;
      return !std::binary_search(std::begin(kUtf8ExcludedUnits), std::end(kUtf8ExcludedUnits), c);
    case Mode::EightBit:
      return c <= 0xFF;
    case Mode::SevenBit:
      return c <= 0x7E;
  }
  return false;
}

int SanitizeUnits(char16_t* text, size_t length, Mode mode, bool* allTilde) {
  int replaced = 0;
  bool onlyTilde = true;
  for (size_t i = 0; i < length; ++i) {
    if (!Allowed(text[i], mode)) {
      text[i] = u'~';
      // The result is 1 for any replacement, not a count.
      replaced = 1;
    }
    if (text[i] != u'~') onlyTilde = false;
  }
  *allTilde = onlyTilde;
  return replaced;
}

constexpr UINT kUntitledStringId = 174;

}  // namespace

std::u16string_view PjlEncodingName(uint32_t index) {
  return index < kEncodingNames.size() ? kEncodingNames[index] : kEncodingNames[0];
}

int SanitizePjlText(std::u16string& text, std::u16string_view encoding) {
  bool allTilde = false;
  const int replaced = SanitizeUnits(text.data(), text.size(), ModeOf(encoding), &allTilde);
  // Text that needed replacing and is now all tildes is cleared: "日本" in seven-bit mode becomes
  // "~~" and then empty. Text that was all tildes already is kept.
  if (replaced && allTilde) text.clear();
  return replaced;
}

int SanitizePjlText(WCHAR* text, size_t capacity, std::u16string_view encoding) {
  if (!text || capacity == 0) return 0;
  // The length is limited to capacity - 1 and the text is terminated there, so the buffer always
  // ends inside its capacity.
  const size_t length = platform::BoundedLength(text, capacity - 1);
  text[length] = 0;
  bool allTilde = false;
  const int replaced = SanitizeUnits(text, length, ModeOf(encoding), &allTilde);
  if (replaced && allTilde) text[0] = 0;
  return replaced;
}

std::optional<std::string> ResolvePjlUserName(const PerJobRecord* record, const WCHAR* name,
                                              HANDLE printer) {
  if (!record || !name) return std::nullopt;
  std::u16string user(name);
  std::u16string override;
  // A non-empty name from facts::ReadNetWareUserName replaces the given one.
  if (facts::ReadNetWareUserName(&override) && !override.empty()) user = override;
  SanitizePjlText(user, PjlEncodingName(record->pjlEncoding));
  // Without a printer, an empty name is returned as an empty string rather than as no value.
  if (printer && user.empty()) {
    CVXCommon common;
    WCHAR text[kResourceStringChars] = {};
    if (common.LoadStringModule(printer) &&
        CVXCommon::LoadResourceString(common.StringModule(), kUntitledStringId, text) > 0) {
      user = text;
      // The module's text goes between quotes too.
      SanitizePjlText(user, PjlEncodingName(record->pjlEncoding));
    }
    if (user.empty()) user = u"UNTITLED";
  }
  return platform::Utf8(user);
}

std::string_view Utf8Prefix(std::string_view utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  size_t n = maxBytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  return utf8.substr(0, n);
}

}  // namespace kv
