// Upper-cased copies of text, through the platform's upper-casing.
#pragma once

#include <string>
#include <string_view>

#include "platform/char_case.h"

namespace kv {

inline std::u16string UpperCased(std::u16string_view text) {
  std::u16string copy(text);
  CharUpperBuffW(copy.data(), static_cast<DWORD>(copy.size()));
  return copy;
}

}  // namespace kv
