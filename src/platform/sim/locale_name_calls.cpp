// Locale facts by locale name: the system default locale's name maps to its identifier.
#include "platform/last_error.h"
#include "platform/locale.h"
#include "platform/sim/host_system_facts.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, int size) {
  if (sim::machine().UsesReal(sim::Facility::Locale)) {
    std::uint32_t error = 0;
    const int n = sim::HostGetLocaleInfoEx(localeName, type, data, size, &error);
    if (!n) SetLastError(error);
    return n;
  }
  if (platform::View(localeName) != LOCALE_NAME_SYSTEM_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, type, data, size);
}
