// The platform's message digests.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace platform {

// The MD5 digest of size bytes into digest[16]. False when the platform cannot make one
// (digest is then zero-filled).
bool Md5Digest(const void* data, std::size_t size, BYTE digest[16]);

}  // namespace platform
