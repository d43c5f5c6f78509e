// A text kept in UTF-16 that also hands out the single-byte forms platform calls need: the
// system code page (ANSI) and UTF-8, and bytes widened one to one as devices send them.
#pragma once

#include <string>
#include <string_view>

#include "common/tandor_string.h"

namespace kv {

class MultiTypeString {
 public:
  MultiTypeString() = default;
  explicit MultiTypeString(std::u16string_view wide) : wide_(wide) {}
  // From text in the system code page.
  static MultiTypeString FromAnsi(std::string_view bytes);
  static MultiTypeString FromUtf8(std::string_view bytes);
  // Each byte becomes the character of the same value (ASCII and Latin-1 device text).
  static MultiTypeString FromBytes(const unsigned char* bytes, size_t count);

  const CTandorString& Wide() const { return wide_; }
  std::string Ansi() const;
  std::string Utf8() const;

 private:
  CTandorString wide_;
};

}  // namespace kv
