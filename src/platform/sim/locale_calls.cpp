#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/locale.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace {

int CopyCountry(DWORD country, LCTYPE type, LPWSTR data, int size) {
  if ((type & 0xFFFF) != LOCALE_ICOUNTRY || size < 0 || (size > 0 && !data)) {
    SetLastError(size < 0 || (size > 0 && !data) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::string digits = std::to_string(country);
  const int needed = static_cast<int>(digits.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < digits.size(); ++i) data[i] = static_cast<WCHAR>(digits[i]);
  data[digits.size()] = 0;
  return needed;
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  const sim::LocaleState s = sim::machine().Locale();
  if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyCountry(locale == LOCALE_USER_DEFAULT ? s.userCountry : s.systemCountry, type, data,
                     size);
}

int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, int size) {
  if (platform::View(localeName) != LOCALE_NAME_SYSTEM_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyCountry(sim::machine().Locale().systemCountry, type, data, size);
}
