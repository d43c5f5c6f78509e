#include "jobstream/job_storage_text.h"

#include "platform/text_codec.h"

namespace kv {

std::string Utf8Within(std::u16string_view text, std::size_t maxBytes) {
  std::string bytes = platform::Utf8(text);
  if (bytes.size() <= maxBytes) return bytes;
  std::size_t cut = maxBytes;
  // Never end inside a character: back off over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
  bytes.resize(cut);
  return bytes;
}

}  // namespace kv
