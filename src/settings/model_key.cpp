/*
 * Turns an upper-case model name into its configuration key. A salted copy is hashed, and the 16
 * digest bytes are spelled high nibble first, so byte 0x3A becomes "3A" and the key has 32
 * characters.
 */
#include "settings/model_key.h"

#include "platform/ansi_text.h"
#include "settings/md5_digest.h"

namespace kv {

std::u16string ModelKey(std::u16string_view upperModel) {
  if (upperModel.find(u"DEFAULT") != std::u16string_view::npos) return std::u16string(upperModel);
  std::string input = "kqw" + platform::ToAnsi(upperModel) + "mvk";
  // The zero byte is pushed into the string, so it is counted in the size and hashed with the
  // rest.
  input.push_back('\0');

  const auto digest = Md5(input);
  if (!digest) return std::u16string();

  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string key;
  for (const std::uint8_t byte : *digest) {
    key.push_back(kHex[byte >> 4]);
    key.push_back(kHex[byte & 0xF]);
  }
  return key;
}

}  // namespace kv
