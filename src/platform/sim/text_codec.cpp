/*
 * Converts text between UTF-16LE and named byte encodings through iconv. FromUtf16 and ToUtf16
 * both run Convert, which keeps converting past input it cannot handle by writing a replacement
 * and skipping one unit. The ANSI encoding name comes from the simulated machine.
 */
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/sim/machine.h"

namespace platform {

namespace {

// Runs iconv over the whole input, replacing what cannot be converted one unit at a time.
std::string Convert(const char* from, const char* to, const char* in, size_t inSize,
                    std::string_view replacement, size_t unit) {
  iconv_t cd = iconv_open(to, from);
  // An encoding pair iconv cannot open yields an empty string, the same as empty input.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  std::vector<char> chunk(4096);
  char* src = const_cast<char*>(in);
  size_t left = inSize;
  while (left > 0) {
    char* dst = chunk.data();
    size_t room = chunk.size();
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(chunk.data(), chunk.size() - room);
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means the chunk filled. Its output has already been appended, so the loop
      // carries on with a fresh chunk.
      if (errno == E2BIG) continue;
      // Invalid or incomplete input, or a character the target lacks: skip one unit.
      out.append(replacement);
      // unit is 2 for UTF-16 input, one code unit, and 1 for byte input. It is capped by what is
      // left.
      const size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
      // Resets the conversion state, so shift state from before the skipped unit does not carry
      // over.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string AnsiEncoding() {
  return sim::machine().AnsiEncoding();
}

std::string FromUtf16(std::u16string_view text, const char* encoding) {
  return Convert("UTF-16LE", encoding, reinterpret_cast<const char*>(text.data()), text.size() * 2,
                 "?", 2);
}

std::u16string ToUtf16(std::string_view bytes, const char* encoding) {
  const std::string raw =
      Convert(encoding, "UTF-16LE", bytes.data(), bytes.size(), std::string("\xFD\xFF", 2), 1);
  // Output is read as whole 16-bit units, so an odd trailing byte would be dropped.
  std::u16string out(raw.size() / 2, u'\0');
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

}  // namespace platform
