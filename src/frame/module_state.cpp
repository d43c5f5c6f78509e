/*
 * Keeps two interlocked counters, one for server locks and one for live objects. The module counts
 * as in use while either is non-zero. Calls must pair, because neither counter is held at zero.
 */
#include "frame/module_state.h"

#include "platform/interlocked.h"

namespace kv {

namespace {
LONG g_lockCount = 0;
LONG g_liveObjects = 0;
}  // namespace

void ServerLock(bool lock) {
  if (lock)
    InterlockedIncrement(&g_lockCount);
  else
    InterlockedDecrement(&g_lockCount);
}

void ObjectCreated() {
  InterlockedIncrement(&g_liveObjects);
}
void ObjectDestroyed() {
  InterlockedDecrement(&g_liveObjects);
}

bool ModuleInUse() {
  return InterlockedRead(&g_lockCount) != 0 || InterlockedRead(&g_liveObjects) != 0;
}

}  // namespace kv
