// The hash the PJL usage line carries for names: CRC-16/ARC.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

// CRC-16/ARC (reflected polynomial 0xA001, initial 0, no final XOR) of the bytes.
uint16_t Crc16Arc(std::string_view bytes);

// The usage hash of a text: the CRC over the first `count` bytes of its UTF-8 form; an empty
// text or a CRC of 0 gives 0xFFFF.
uint16_t UsageHash(std::string_view utf8, size_t count);

}  // namespace kv
