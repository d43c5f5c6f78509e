/*
 * Answers locale queries from the host system when the locale facility is real, passing on its
 * error when it returns 0. Otherwise they come from the machine's locale state, which here answers
 * only LOCALE_ICOUNTRY for its known locales and the interface language.
 */
#include <cstring>

#include "platform/last_error.h"
#include "platform/locale.h"
#include "platform/sim/host_system_facts.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  if (sim::machine().UsesReal(sim::Facility::Locale)) {
    std::uint32_t error = 0;
    const int n = sim::HostGetLocaleInfo(locale, type, data, size, &error);
    if (!n) SetLastError(error);
    return n;
  }
  auto guard = sim::machine().lock();
  const sim::LocaleState& state = sim::machine().Locale();
  if (size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The two default aliases become the state's own locales before the lookup, so
  // LOCALE_USER_DEFAULT with userLocale 0x0409 finds "1".
  if (locale == LOCALE_USER_DEFAULT) locale = state.userLocale;
  if (locale == LOCALE_SYSTEM_DEFAULT) locale = state.systemLocale;
  if (type != LOCALE_ICOUNTRY) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  auto it = state.countryCodes.find(locale);
  if (it == state.countryCodes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The count includes the terminator: "49" needs 3, size 0 just returns 3, and size 2 fails.
  const int needed = static_cast<int>(it->second.size() + 1);
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, it->second.c_str(), needed * sizeof(WCHAR));
  return needed;
}

LANGID GetUserDefaultUILanguage() {
  if (sim::machine().UsesReal(sim::Facility::Locale)) return sim::HostUserDefaultUILanguage();
  auto guard = sim::machine().lock();
  return sim::machine().Locale().uiLanguage;
}
