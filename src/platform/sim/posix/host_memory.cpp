// Pages over mmap and mprotect.
#include "platform/sim/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace sim {

namespace {

// A false flag gives PROT_NONE: the range stays mapped, but any access faults until it is made
// read-write.
int Protection(bool readWrite) {
  return readWrite ? PROT_READ | PROT_WRITE : PROT_NONE;
}

}  // namespace

std::size_t HostPageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  // Falls back to 4096 when sysconf reports no usable size.
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

void* HostReservePages(std::size_t size, bool readWrite) {
  void* p = mmap(nullptr, size, Protection(readWrite), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Callers see nullptr on failure, never MAP_FAILED.
  return p == MAP_FAILED ? nullptr : p;
}

bool HostProtectPages(void* address, std::size_t size, bool readWrite) {
  return mprotect(address, size, Protection(readWrite)) == 0;
}

bool HostReleasePages(void* address, std::size_t size) {
  return munmap(address, size) == 0;
}

}  // namespace sim
