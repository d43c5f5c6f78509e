// UTF-8 to and from the platform's UTF-16 without iconv: the most common conversion, and
// opening an iconv converter loads a conversion module. What is not valid is replaced exactly
// as the iconv loop of text_codec.cpp replaces it: a lone surrogate becomes '?', and each byte
// that does not start a valid, shortest-form UTF-8 sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace sim {

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view bytes);

}  // namespace sim
