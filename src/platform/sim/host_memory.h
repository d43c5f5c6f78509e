// Pages straight from the host system, for the platform's virtual memory calls. Implemented once
// per host system (sim/posix/, sim/win32/).
#pragma once

#include <cstddef>

namespace sim {

std::size_t HostPageSize();
// A new region, readable and writable or not accessible at all; null when there is no room.
void* HostReservePages(std::size_t size, bool readWrite);
bool HostProtectPages(void* address, std::size_t size, bool readWrite);
// The whole region, with the size it was reserved with.
bool HostReleasePages(void* address, std::size_t size);

}  // namespace sim
