// The MD5 message digest, for keys the platform's helper configuration names by it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// Nothing when the platform cannot make the digest.
std::optional<std::array<std::uint8_t, 16>> Md5(std::string_view bytes);

}  // namespace kv
