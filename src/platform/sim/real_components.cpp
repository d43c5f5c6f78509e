/*
 * Copies a host component DLL image to a path in the machine's folder, but only when the modules
 * facility is real. It then records the path in the machine's resources so IsRealComponent can
 * answer for it later. The set is touched only under the machine lock.
 */
#include "platform/sim/real_components.h"

#include "platform/sim/host_modules.h"
#include "platform/sim/machine.h"

namespace sim {

bool PutRealComponent(std::u16string_view path, std::string_view image) {
  if (!machine().UsesReal(Facility::Modules)) return false;
  std::string bytes;
  if (!HostComponentImage(image, &bytes)) return false;
  if (machine().PutFile(path, bytes) != 0) return false;
  // The lock is taken only after the file write succeeds, so a failed copy records nothing.
  auto guard = machine().lock();
  machine().Resources().realComponents.insert(std::u16string(path));
  return true;
}

bool IsRealComponent(std::u16string_view path) {
  auto guard = machine().lock();
  return machine().Resources().realComponents.contains(std::u16string(path));
}

}  // namespace sim
