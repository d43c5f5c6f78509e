/*
 * Computes the hash of the PJL usage line: a bitwise CRC-16/ARC over a prefix of UTF-8 bytes,
 * where a result of 0 is reported as 0xFFFF.
 */
#include "jobstream/usage_hash.h"

namespace kv {

uint16_t Crc16Arc(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit)
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

uint16_t UsageHash(std::string_view utf8, size_t count) {
  const uint16_t crc = Crc16Arc(utf8.substr(0, count));
  return crc == 0 ? 0xFFFF : crc;
}

}  // namespace kv
