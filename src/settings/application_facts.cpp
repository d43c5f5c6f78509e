/*
 * Finds the running executable's path and derives its file name, cut to a byte limit in UTF-8
 * without splitting a character.
 */
#include "settings/application_facts.h"

#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string CutUtf8(std::string text, size_t max) {
  if (text.size() <= max) return text;
  // Backs up over continuation bytes: with max 3 and "ab€" (61 62 E2 82 AC), text[3] is 0x82, so
  // end moves to 2 and "ab" is kept.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

bool ApplicationFacts::Identify() {
  WCHAR path[kMaxExecutablePath] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, kMaxExecutablePath);
  if (n == 0) return false;
  fullPath_.assign(path, platform::BoundedLength(path, kMaxExecutablePath - 1));
  const size_t slash = fullPath_.rfind(u'\\');
  const std::u16string_view file = slash == std::u16string::npos
                                       ? std::u16string_view(fullPath_)
                                       : std::u16string_view(fullPath_).substr(slash + 1);
  fileName_ = CutUtf8(platform::Utf8(file), kMaxExecutableFileName);
  return true;
}

}  // namespace kv
