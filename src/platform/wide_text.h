// Small helpers for the platform's UTF-16 text: length, case-insensitive comparison.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace platform {

// Upper-cases ASCII and Latin-1 letters, as the platform's name comparisons do for the
// names this system uses.
constexpr char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// The text with FoldCase applied to every unit.
inline std::u16string FoldCased(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

inline bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      const char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// Length of a terminated wide string, never reading past max units.
inline size_t BoundedLength(const WCHAR* s, size_t max) {
  if (!s) return 0;
  size_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

inline std::u16string_view View(const WCHAR* s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}

}  // namespace platform
