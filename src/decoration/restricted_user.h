// The restricted-user file that other components of the driver read: per restricted-user
// settings identifier, the users whose per-user printer key exists.
#pragma once

#include "platform/win_types.h"

namespace kv {

// Writes "1" under the queue's identifier for the process's user into UserSid.ini of the
// all-users documents folder, unless it is there already. Writes nothing on any failure.
void RecordRestrictedUser(HANDLE printer);

}  // namespace kv
