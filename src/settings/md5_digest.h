// The MD5 message digest (RFC 1321), for keys the platform's helper configuration names by it.
// Kept here rather than taken from a crypto library: it is the plug-in's only digest, and
// loading a whole crypto library cost every job more than the digest itself.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv {

std::array<std::uint8_t, 16> Md5(std::string_view bytes);

}  // namespace kv
