/*
 * Reads a model's manual duplex setup from a managed printer's XML helper configuration.
 * ReadManualDuplexFromConfig finds and loads the file, then checks whether the model has a
 * "ManualDuplex" entry. It then calls ApplyManualDuplexDialogItems, which parses option names and
 * values split at "_" into the three-by-eight steps table.
 */
#include "settings/manual_duplex_config.h"

#include <vector>

#include "platform/wide_text.h"
#include "settings/xml_config_file.h"

namespace kv {

namespace {

// Tokens of text split at "_", empty ones skipped.
std::vector<std::u16string_view> Tokens(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  // Using <= lets the text after the last "_" become a token. For example, "a__b_" gives "a" and
  // "b".
  while (start <= text.size()) {
    size_t end = text.find(u'_', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Leading decimal digits; 0 without any.
uint32_t Decimal(std::u16string_view text) {
  // Parsing stops at the first non-digit: "12x" gives 12, and "x" gives 0.
  uint32_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    v = v * 10 + static_cast<uint32_t>(c - u'0');
  }
  return v;
}

constexpr std::u16string_view kPictures[] = {u"FACEDOWN-NOROTATE", u"FACEDOWN-ROTATE",
                                             u"FACEUP-NOROTATE", u"FACEUP-ROTATE"};

}  // namespace

void ApplyManualDuplexDialogItems(const CVXXmlParserCommon& config,
                                  const std::optional<std::u16string>& model,
                                  ManualDuplexSteps& steps) {
  if (!model) return;
  FeatureItem* items = nullptr;
  int32_t count = 0;
  if (!config.GetFeatureItems(u"VXManualDuplexDialogItems", *model, &items, &count)) return;
  for (int32_t i = 0; i < count; ++i) {
    const FeatureItem& item = items[i];
    // The lookup may return items of other features; only those whose name equals the feature name
    // are used.
    if (!item.name || !platform::EqualsIgnoreCase(*item.name, u"VXManualDuplexDialogItems"))
      continue;
    for (int32_t j = 0; j < item.optionCount; ++j) {
      if (!item.optionNames[j] || !item.optionValues[j]) continue;
      const auto names = Tokens(*item.optionNames[j]);
      // An option name reads like "Step_2_FACEUP-ROTATE": the second token is the step (1 to 3)
      // and the third is the picture. Names with fewer than three tokens are skipped.
      const uint32_t number = names.size() > 1 ? Decimal(names[1]) : 1;
      if (number < 1 || number > 3 || names.size() < 3) continue;
      int pair = -1;
      for (int p = 0; p < 4; ++p)
        if (platform::EqualsIgnoreCase(names[2], kPictures[p])) pair = p;
      if (pair < 0) continue;
      const auto values = Tokens(*item.optionValues[j]);
      // Each picture owns two adjacent slots. For example, step 2 with FACEUP-ROTATE (pair 3) and
      // value "x_5_y_7" sets steps[1][6] = 5 and steps[1][7] = 7. Missing value tokens leave the
      // slots unchanged.
      uint32_t* slot = &steps[number - 1][2 * pair];
      if (values.size() > 1) slot[0] = Decimal(values[1]);
      if (values.size() > 3) slot[1] = Decimal(values[3]);
    }
  }
  CVXXmlParserCommon::FreeFeatureItems(items, count);
}

ManualDuplexFromConfig ReadManualDuplexFromConfig(HANDLE printer, bool managedPrinter,
                                                  std::u16string_view xmlOption,
                                                  const std::optional<std::u16string>& model,
                                                  ManualDuplexSteps& steps) {
  ManualDuplexFromConfig result;
  std::u16string path;
  // Without a managed printer or a matching helper file, the result stays all false and steps is
  // untouched.
  if (!managedPrinter || !FindXmlHelperFile(printer, xmlOption, XmlNameRule::Contains, &path))
    return result;
  CVXXmlParserCommon config(path);
  if (!config.IsLoaded()) return result;
  result.configUsed = true;
  if (model) {
    FeatureItem* items = nullptr;
    int32_t count = 0;
    // Only the presence of the entry matters, so the probed items are freed at once. With no model
    // known, noManualDuplex stays false.
    if (config.GetFeatureItems(u"ManualDuplex", *model, &items, &count))
      CVXXmlParserCommon::FreeFeatureItems(items, count);
    else
      result.noManualDuplex = true;
  }
  ApplyManualDuplexDialogItems(config, model, steps);
  return result;
}

}  // namespace kv
