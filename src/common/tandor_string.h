// The common library's text classes: a UTF-16 string that is never null and never read past
// its end, and a variant whose comparisons and searches ignore case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

class CTandorString {
 public:
  static constexpr size_t npos = std::u16string::npos;

  CTandorString() = default;
  // A null text is the empty text.
  CTandorString(const WCHAR* text);                         // NOLINT: a plain text converts
  CTandorString(std::u16string_view text) : text_(text) {}  // NOLINT
  // At most maxChars characters of text, up to its terminator.
  CTandorString(const WCHAR* text, size_t maxChars);

  size_t Length() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }
  // Always terminated; valid until the string changes.
  const WCHAR* c_str() const { return text_.c_str(); }
  std::u16string_view View() const { return text_; }
  const std::u16string& Str() const { return text_; }

  void Empty() { text_.clear(); }
  CTandorString& operator+=(std::u16string_view more) {
    text_ += more;
    return *this;
  }
  // The first maxChars characters (all when shorter).
  CTandorString Left(size_t maxChars) const;
  bool EndsWith(std::u16string_view tail) const;

  // Exact comparisons.
  virtual size_t Find(std::u16string_view part, size_t from = 0) const;
  virtual bool Equals(std::u16string_view other) const { return text_ == other; }
  bool Contains(std::u16string_view part) const { return Find(part) != npos; }
  bool operator==(std::u16string_view other) const { return Equals(other); }

  virtual ~CTandorString() = default;
  CTandorString(const CTandorString&) = default;
  CTandorString& operator=(const CTandorString&) = default;
  CTandorString(CTandorString&&) noexcept = default;
  CTandorString& operator=(CTandorString&&) noexcept = default;

 protected:
  std::u16string text_;
};

// Equal and found ignoring the case of letters, as the platform compares file names.
class CTandorCiString : public CTandorString {
 public:
  using CTandorString::CTandorString;
  CTandorCiString(const CTandorString& text) : CTandorString(text) {}  // NOLINT

  size_t Find(std::u16string_view part, size_t from = 0) const override;
  bool Equals(std::u16string_view other) const override;
};

}  // namespace kv
