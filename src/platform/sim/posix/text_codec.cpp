// Conversions between UTF-16 and byte encodings through iconv.
#include "platform/text_codec.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/utf8_text.h"

namespace platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converters stay open for the thread's life: opening one loads and closing the last one unloads
// the library's conversion modules, which costs far more than a conversion.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters();
  // A converter in its initial state, or kNoConverter when iconv knows no such pair.
  iconv_t Get(const char* from, const char* to) {
    auto [it, added] = open_.try_emplace({from, to}, kNoConverter);
    if (added) it->second = iconv_open(to, from);
    if (it->second != kNoConverter) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

// Set once the thread's converters are gone (at thread or process end, where modules that
// unload late may still convert text): later conversions open a converter of their own.
thread_local bool convertersGone = false;

Converters::~Converters() {
  convertersGone = true;
  for (auto& [names, cd] : open_)
    if (cd != kNoConverter) iconv_close(cd);
}

// A converter for one conversion: the thread's shared one, or its own once those are gone.
class ConverterFor {
 public:
  ConverterFor(const char* from, const char* to) {
    if (!convertersGone) {
      thread_local Converters converters;
      cd_ = converters.Get(from, to);
    }
    // Once they are gone the process is ending and iconv may be torn down: no converter.
    (void)from;
    (void)to;
  }
  ~ConverterFor() {
    if (own_ != kNoConverter) iconv_close(own_);
  }
  ConverterFor(const ConverterFor&) = delete;
  ConverterFor& operator=(const ConverterFor&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_ = kNoConverter;
  iconv_t own_ = kNoConverter;
};

// Runs iconv over the whole input, replacing what cannot be converted one unit at a time.
std::string Convert(const char* from, const char* to, const char* in, size_t inSize,
                    std::string_view replacement, size_t unit) {
  if (inSize == 0) return std::string();
  if (convertersGone) {
    // Plain ASCII from UTF-16 still converts while the process ends; anything else is lost.
    if (std::strcmp(from, "UTF-16LE") != 0 || unit != 2) return std::string();
    std::string out;
    for (size_t i = 0; i + 1 < inSize; i += 2) {
      const unsigned c = static_cast<unsigned char>(in[i]) | static_cast<unsigned char>(in[i + 1])
                                                                 << 8;
      out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
  }
  const ConverterFor converter(from, to);
  iconv_t cd = converter.get();
  if (cd == kNoConverter) return std::string();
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
      if (errno == E2BIG) continue;
      // Invalid or incomplete input, or a character the target lacks: skip one unit.
      out.append(replacement);
      const size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

bool IsUtf8(const char* encoding) {
  return strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "UTF8") == 0;
}

}  // namespace

std::string FromUtf16(std::u16string_view text, const char* encoding) {
  if (IsUtf8(encoding)) return sim::Utf8FromUtf16(text);
  return Convert("UTF-16LE", encoding, reinterpret_cast<const char*>(text.data()), text.size() * 2,
                 "?", 2);
}

std::u16string ToUtf16(std::string_view bytes, const char* encoding) {
  if (IsUtf8(encoding)) return sim::Utf16FromUtf8(bytes);
  const std::string raw =
      Convert(encoding, "UTF-16LE", bytes.data(), bytes.size(), std::string("\xFD\xFF", 2), 1);
  std::u16string out(raw.size() / 2, u'\0');
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

}  // namespace platform
