// What the core and the application side take from the job's private settings, as the
// platform's printing path knows them: the watermark the application draws, and the core's
// own options the settings carry (mirror image).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace host {

struct SettingsFacts {
  // The watermark text when it is enabled and not empty.
  std::optional<std::u16string> watermarkText;
  // Its font style is italic (2 or 3): the application draws the text with a slanted font.
  bool italicWatermark = false;
  bool mirror = false;  // pages mirrored left to right
  // The page scale (a factor not finite and above 0 counts as 1; booklets and fit-to-paper
  // are not scaled): the core draws each page scaled, as the plug-in's watermark expects it.
  double pageScale = 1.0;
};

// From the stored private section; all false when it has none or it does not decompress.
SettingsFacts SettingsFactsOf(const std::vector<BYTE>& storedSection);

}  // namespace host
