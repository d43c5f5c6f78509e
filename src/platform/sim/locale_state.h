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

  // Dates and times.
  std::map<LCID, std::u16string> shortDateFormats{{0x0409, u"M/d/yyyy"},   {0x0809, u"dd/MM/yyyy"},
                                                  {0x0407, u"dd.MM.yyyy"}, {0x0C07, u"dd.MM.yyyy"},
                                                  {0x040C, u"dd/MM/yyyy"}, {0x0411, u"yyyy/MM/dd"}};
  std::u16string shortDateOverride;  // the user's own short date format; empty: none
  LONG timeZoneBias = 0;             // minutes: UTC = local time + bias
  SYSTEMTIME now{};                  // UTC; unset (year 0) follows the host's clock
};

}  // namespace sim
