/*
 * Turns a paper size into a key, looks that key up as switch data in a loaded XML helper
 * configuration, reads four margin numbers from it and scales the pair for the page's orientation
 * from 1/1200 inch to device pixels. FindEmulatedMargins finds and loads the configuration for a
 * queue, then hands it to FindEmulatedMarginsIn. Each step returns nothing when it fails, so a
 * missing file, a missing key and a malformed value all give the same result.
 */
#include "decoration/emulated_margins.h"

#include <cstdio>

#include "platform/text_codec.h"
#include "settings/xml_config_file.h"

namespace kv {

std::u16string EmulatedMarginsKey(SHORT paperWidth, SHORT paperLength) {
  char width[32], length[32], key[72];
  // There are 254 tenths of a millimetre in an inch, so a width of 2159 becomes 8.50 and a length
  // of 2794 becomes 11.00, which gives the key 8.50x11.00.
  std::snprintf(width, sizeof(width), "%1.2f", static_cast<double>(paperWidth / 254.0f));
  std::snprintf(length, sizeof(length), "%1.2f", static_cast<double>(paperLength / 254.0f));
  std::snprintf(key, sizeof(key), "%sx%s", width, length);
  return platform::FromUtf8(key);
}

std::optional<std::array<uint32_t, 4>> ParseEmulatedMargins(std::u16string_view text) {
  std::array<uint32_t, 4> values{};
  size_t found = 0, i = 0;
  while (found < 4 && i < text.size()) {
    while (i < text.size() && (text[i] == u'_' || text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i == text.size()) break;
    // Any character that is neither a digit nor a separator rejects the whole text, so 10_20_x_40
    // gives nothing; text after the fourth number is never read.
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    uint32_t v = 0;
    // A very long digit run wraps modulo 2^32 instead of failing.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
      v = v * 10 + static_cast<uint32_t>(text[i] - u'0');
    values[found++] = v;
  }
  if (found < 4) return std::nullopt;
  return values;
}

std::optional<POINTL> FindEmulatedMarginsIn(const CVXXmlParserCommon& config,
                                            const EmulatedMarginsQuery& q) {
  const auto data = config.GetSwitchData(EmulatedMarginsKey(q.paperWidth, q.paperLength));
  if (!data) return std::nullopt;
  const auto m = ParseEmulatedMargins(*data);
  if (!m) return std::nullopt;
  // Unsigned 32-bit products, as the device's geometry is computed.
  const bool portrait = q.orientation == 1;
  const uint32_t x = portrait ? (*m)[0] * q.logPixelsX / 1200 : (*m)[2] * q.logPixelsY / 1200;
  const uint32_t y = portrait ? (*m)[1] * q.logPixelsY / 1200 : (*m)[3] * q.logPixelsX / 1200;
  return POINTL{static_cast<LONG>(x), static_cast<LONG>(y)};
}

std::optional<POINTL> FindEmulatedMargins(HANDLE printer, std::u16string_view xmlOption,
                                          const EmulatedMarginsQuery& query) {
  std::u16string path;
  if (!FindXmlHelperFile(printer, xmlOption, XmlNameRule::EndsWith, &path)) return std::nullopt;
  CVXXmlParserCommon config(path);
  if (!config.IsLoaded()) return std::nullopt;
  return FindEmulatedMarginsIn(config, query);
}

}  // namespace kv
