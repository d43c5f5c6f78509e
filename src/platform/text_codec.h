// Conversions between the platform's UTF-16 text and byte encodings, through iconv (UTF-8 without).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Conversions from and to an iconv encoding name ("UTF-8", "CP1252", ...). Characters the
// target cannot hold become '?'; malformed input bytes become U+FFFD.
std::string FromUtf16(std::u16string_view text, const char* encoding);
std::u16string ToUtf16(std::string_view bytes, const char* encoding);

// The system code page as an iconv encoding name: what single-byte platform text uses.
std::string AnsiEncoding();

inline std::string Utf8(std::u16string_view text) {
  return FromUtf16(text, "UTF-8");
}
inline std::u16string FromUtf8(std::string_view bytes) {
  return ToUtf16(bytes, "UTF-8");
}

}  // namespace platform
