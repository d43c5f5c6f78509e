// Composition of stream fragments in fixed buffers: copy, append and formatted append never
// write past the buffer, always leave the text terminated and cut what does not fit. Only the
// composed text, without its terminator, is ever handed to the stream.
#pragma once

#include <cstddef>
#include <string_view>

namespace kv {

class BoundedText {
 public:
  // A view over a caller's buffer of `capacity` bytes (at least 1); starts empty.
  BoundedText(char* buffer, std::size_t capacity);

  BoundedText& Copy(std::string_view text);
  BoundedText& Append(std::string_view text);
  // printf-style; what does not fit is cut.
  BoundedText& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::string_view View() const { return {buffer_, length_}; }
  const char* data() const { return buffer_; }
  std::size_t size() const { return length_; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

// A composer with its own buffer; most fragments use 1000 bytes.
template <std::size_t N>
class TextBuffer : public BoundedText {
 public:
  static_assert(N > 0);
  TextBuffer() : BoundedText(storage_, N) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

 private:
  char storage_[N];
};

inline constexpr std::size_t kFragmentBytes = 1000;
using Fragment = TextBuffer<kFragmentBytes>;

}  // namespace kv
