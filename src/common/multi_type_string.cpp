/*
 * Converts between the UTF-16 text held by MultiTypeString and its single-byte forms through the
 * platform codecs.
 */
#include "common/multi_type_string.h"

#include "platform/ansi_text.h"
#include "platform/text_codec.h"

namespace kv {

MultiTypeString MultiTypeString::FromAnsi(std::string_view bytes) {
  return MultiTypeString(platform::FromAnsi(bytes));
}

MultiTypeString MultiTypeString::FromUtf8(std::string_view bytes) {
  return MultiTypeString(platform::FromUtf8(bytes));
}

MultiTypeString MultiTypeString::FromBytes(const unsigned char* bytes, size_t count) {
  std::u16string wide;
  // A null pointer gives empty text whatever count says; each byte maps to the unit of the same
  // value, so 0xE9 becomes U+00E9.
  if (bytes) wide.assign(bytes, bytes + count);
  return MultiTypeString(wide);
}

std::string MultiTypeString::Ansi() const {
  return platform::ToAnsi(wide_.View());
}

std::string MultiTypeString::Utf8() const {
  return platform::Utf8(wide_.View());
}

}  // namespace kv
