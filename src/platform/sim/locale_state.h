// The simulated machine's locales: the country codes of the user's and the system's locale.
#pragma once

#include "platform/win_types.h"

namespace sim {

struct LocaleState {
  DWORD userCountry = 1;
  DWORD systemCountry = 1;
};

}  // namespace sim
