/*
 * Wraps the platform's MD5 helper, returning its 16 bytes as an array or nothing on failure.
 */
#include "settings/md5_digest.h"

#include "platform/digest.h"

namespace kv {

std::optional<std::array<std::uint8_t, 16>> Md5(std::string_view bytes) {
  std::array<std::uint8_t, 16> digest{};
  if (!platform::Md5Digest(bytes.data(), bytes.size(), digest.data())) return std::nullopt;
  return digest;
}

}  // namespace kv
