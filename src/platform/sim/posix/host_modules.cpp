// POSIX hosts have no real modules backend (the machine's modules are Windows images): every
// call is refused, and the backend choice never selects it here.
#include "platform/sim/host_modules.h"

#include "platform/win_errors.h"

namespace sim {

void* HostLoadModule(const std::string&, std::uint32_t, std::uint32_t* error) {
  *error = ERROR_NOT_SUPPORTED;
  return nullptr;
}

void* HostModuleExport(void*, const char*, std::uint32_t* error) {
  *error = ERROR_NOT_SUPPORTED;
  return nullptr;
}

bool HostFreeModule(void*) {
  return false;
}

bool HostComponentImage(std::string_view, std::string*) {
  return false;
}

}  // namespace sim
