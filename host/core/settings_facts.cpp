/*
 * Decompresses the stored private section into its working form and reads from it the few options
 * the core and the application side act on. Any field it cannot read keeps its default.
 */
#include "host/core/settings_facts.h"

#include <algorithm>
#include <cmath>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_zlib.h"

namespace host {

SettingsFacts SettingsFactsOf(const std::vector<BYTE>& storedSection) {
  SettingsFacts facts;
  if (storedSection.empty()) return facts;
  kv::devmode::DevModeZLIB holder;
  bool ok = false;
  std::size_t length = 0;
  BYTE* working = holder.Decompress(storedSection.data(), storedSection.size(), &ok, &length);
  if (!working || !ok) return facts;
  const kv::devmode::Record s(working);
  facts.mirror = s.Get<"mirrorImage">() != 0;
  const float scale = s.Get<"pageScaleFactor">();
  // For example, 1.5 stays 1.5 and 0.01 becomes 0.05. NaN, 0 or a negative value keeps 1, and so
  // does any booklet or fit-to-paper job.
  if (std::isfinite(scale) && scale > 0 && s.Get<"booklet">() == 0 && s.Get<"fitToPaper">() == 0)
    facts.pageScale = std::clamp(static_cast<double>(scale), 0.05, 20.0);
  if (s.Get<"watermarkEnabled">() == 1) {
    std::u16string text = s.Text<"watermarkText">();
    // An enabled but empty text leaves the optional unset.
    if (!text.empty()) facts.watermarkText = std::move(text);
  }
  const auto style = s.Get<"watermarkFontStyle">();
  facts.italicWatermark = style == 2 || style == 3;
  return facts;
}

}  // namespace host
