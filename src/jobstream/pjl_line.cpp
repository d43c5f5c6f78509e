/*
 * Builds PJL command text whose values can never end their quotes or their command early. Every
 * value passes through the same tilde replacement of quotation marks and control characters.
 * PjlLines collects fixed texts and values as pieces; AppendTo then finds one common byte share
 * for all values so the whole fits the room left in the output. Cut shortens each value to that
 * share in its own encoding.
 */
#include "jobstream/pjl_line.h"

#include <algorithm>

#include "jobstream/pjl_text.h"
#include "platform/text_codec.h"

namespace kv {

namespace {

// A quotation mark ends the value and a control byte (LF, ESC) the command or the language.
bool Unsafe(char32_t c) {
  return c < 0x20 || c == 0x22 || c == 0x7F;
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

std::string PjlQuotedUtf8(std::u16string_view text, size_t maxBytes) {
  std::u16string copy(text);
  for (auto& c : copy)
    if (Unsafe(c)) c = u'~';
  return std::string(Utf8Prefix(platform::Utf8(copy), maxBytes));
}

void ReplaceQuoteAndControlBytes(std::string& bytes) {
  for (auto& b : bytes)
    if (Unsafe(static_cast<unsigned char>(b))) b = '~';
}

PjlLines& PjlLines::Text(std::string_view fixed) {
  pieces_.push_back({std::string(fixed), false, {}, {}});
  return *this;
}

PjlLines& PjlLines::Value(std::string_view utf8) {
  Piece piece{std::string(utf8), true, {}, {}};
  ReplaceQuoteAndControlBytes(piece.bytes);
  pieces_.push_back(std::move(piece));
  return *this;
}

PjlLines& PjlLines::Value(std::u16string_view text, const std::string& encoding) {
  Piece piece{{}, true, std::u16string(text), encoding};
  for (auto& c : piece.source)
    if (Unsafe(c)) c = u'~';
  piece.bytes = platform::FromUtf16(piece.source, encoding.c_str());
  pieces_.push_back(std::move(piece));
  return *this;
}

std::string PjlLines::Cut(const Piece& piece, size_t maxBytes) {
  if (piece.bytes.size() <= maxBytes) return piece.bytes;
  if (piece.encoding.empty()) return std::string(Utf8Prefix(piece.bytes, maxBytes));
  // Whole characters, one at a time, as long as their encoded forms fit.
  std::string cut;
  const std::u16string_view source(piece.source);
  for (size_t i = 0; i < source.size();) {
    // A high surrogate followed by another unit is encoded together with it as one character, so a
    // pair is never split.
    const size_t units = IsHighSurrogate(source[i]) && i + 1 < source.size() ? 2 : 1;
    const std::string one = platform::FromUtf16(source.substr(i, units), piece.encoding.c_str());
    if (cut.size() + one.size() > maxBytes) break;
    cut += one;
    i += units;
  }
  return cut;
}

bool PjlLines::AppendTo(BoundedText& out) const {
  const size_t room = out.capacity() - 1 - out.size();
  size_t fixed = 0, values = 0, longest = 0;
  for (const auto& p : pieces_) {
    if (p.value) {
      values += p.bytes.size();
      longest = std::max(longest, p.bytes.size());
    } else {
      fixed += p.bytes.size();
    }
  }
  if (fixed > room) return false;
  // The largest share every value may keep so that all of them fit together.
  size_t share = longest;
  if (fixed + values > room) {
    const size_t budget = room - fixed;
    size_t low = 0, high = longest;
    while (low < high) {
      const size_t mid = (low + high + 1) / 2;
      size_t total = 0;
      for (const auto& p : pieces_)
        if (p.value) total += std::min(p.bytes.size(), mid);
      if (total <= budget)
        low = mid;
      else
        high = mid - 1;
    }
    share = low;
  }
  // Cut may keep fewer bytes than the share so that it ends on a whole character, which keeps the
  // total within the room.
  for (const auto& p : pieces_) out.Append(p.value ? Cut(p, share) : p.bytes);
  return true;
}

}  // namespace kv
