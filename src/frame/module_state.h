// Module-wide counters that decide whether the library may be unloaded.
#pragma once

#include "platform/win_types.h"

namespace kv {

void ServerLock(bool lock);
void ObjectCreated();
void ObjectDestroyed();
bool ModuleInUse();

}  // namespace kv
