#include "jobstream/bounded_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kv {

namespace {

// A buffer without room for even the terminator gets none; one byte is the least we use.
char gEmpty[1];

}  // namespace

BoundedText::BoundedText(char* buffer, std::size_t capacity)
    : buffer_(buffer && capacity ? buffer : gEmpty), capacity_(buffer && capacity ? capacity : 1) {
  buffer_[0] = 0;
}

BoundedText& BoundedText::Copy(std::string_view text) {
  length_ = 0;
  buffer_[0] = 0;
  return Append(text);
}

BoundedText& BoundedText::Append(std::string_view text) {
  const std::size_t room = capacity_ - 1 - length_;
  const std::size_t n = text.size() < room ? text.size() : room;
  if (n) std::memcpy(buffer_ + length_, text.data(), n);
  length_ += n;
  buffer_[length_] = 0;
  return *this;
}

BoundedText& BoundedText::AppendFormat(const char* format, ...) {
  if (!format) return *this;
  const std::size_t room = capacity_ - length_;  // includes the terminator
  if (room <= 1) return *this;
  va_list args;
  va_start(args, format);
  const int wanted = std::vsnprintf(buffer_ + length_, room, format, args);
  va_end(args);
  if (wanted < 0) {
    buffer_[length_] = 0;  // a failed format adds nothing
    return *this;
  }
  const std::size_t added =
      static_cast<std::size_t>(wanted) < room - 1 ? static_cast<std::size_t>(wanted) : room - 1;
  length_ += added;
  buffer_[length_] = 0;
  return *this;
}

}  // namespace kv
