// Pages over VirtualAlloc and VirtualProtect.
#include "platform/sim/host_memory.h"

#include <windows.h>

namespace sim {

std::size_t HostPageSize() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  // Falls back to 4096 if the system reports a page size of zero.
  return info.dwPageSize ? info.dwPageSize : 4096;
}

void* HostReservePages(std::size_t size, bool readWrite) {
  // Reserves and commits in one step; PAGE_NOACCESS pages fault on any touch until
  // HostProtectPages opens them.
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT,
                      readWrite ? PAGE_READWRITE : PAGE_NOACCESS);
}

bool HostProtectPages(void* address, std::size_t size, bool readWrite) {
  DWORD old = 0;
  return VirtualProtect(address, size, readWrite ? PAGE_READWRITE : PAGE_NOACCESS, &old) != 0;
}

bool HostReleasePages(void* address, std::size_t) {
  // MEM_RELEASE requires a size of 0 and the base address.
  return VirtualFree(address, 0, MEM_RELEASE) != 0;
}

}  // namespace sim
