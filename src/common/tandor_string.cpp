/*
 * Implements CTandorString's constructors, slicing and search over its std::u16string, and
 * CTandorCiString's case-blind search and comparison through platform::EqualsIgnoreCase.
 */
#include "common/tandor_string.h"

#include "platform/wide_text.h"

namespace kv {

CTandorString::CTandorString(const WCHAR* text) : text_(platform::View(text)) {}

// The length is bounded before copying, so the text is read at most maxChars units even when no
// terminator comes within them.
CTandorString::CTandorString(const WCHAR* text, size_t maxChars)
    : text_(text, platform::BoundedLength(text, maxChars)) {}

CTandorString CTandorString::Left(size_t maxChars) const {
  return CTandorString(std::u16string_view(text_).substr(0, maxChars));
}

bool CTandorString::EndsWith(std::u16string_view tail) const {
  return text_.size() >= tail.size() &&
         std::u16string_view(text_).substr(text_.size() - tail.size()) == tail;
}

size_t CTandorString::Find(std::u16string_view part, size_t from) const {
  return text_.find(part, from);
}

size_t CTandorCiString::Find(std::u16string_view part, size_t from) const {
  const std::u16string_view all(text_);
  // Guards the subtraction below: a start past the end, or a part longer than what remains, gives
  // npos without looping. An empty part is found at from.
  if (from > all.size() || part.size() > all.size() - from) return npos;
  for (size_t i = from; i + part.size() <= all.size(); ++i)
    if (platform::EqualsIgnoreCase(all.substr(i, part.size()), part)) return i;
  return npos;
}

bool CTandorCiString::Equals(std::u16string_view other) const {
  return platform::EqualsIgnoreCase(text_, other);
}

}  // namespace kv
