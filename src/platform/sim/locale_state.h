// The user's locale and interface language.
#pragma once

#include <map>
#include <string>

#include "platform/locale.h"

namespace sim {

struct LocaleState {
  LANGID uiLanguage = 0x0409;
  LCID userLocale = 0x0409;
  LCID systemLocale = 0x0409;
  std::map<LCID, std::u16string> countryCodes{
      {0x0409, u"1"}, {0x0407, u"49"}, {0x0C07, u"43"}, {0x0411, u"81"}, {0x040C, u"33"}};
};

}  // namespace sim
