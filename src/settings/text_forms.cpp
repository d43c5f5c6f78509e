// Text in the forms platform calls and files need: single-byte or UTF-8 copies of UTF-16
// text and back, and the file name of a path.
#include <cstring>
#include <string>

#include "diagnostics/allocator.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr size_t kPathChars = 255;

// CP_ACP maps to the platform's ANSI encoding, CP_UTF8 to "UTF-8", and any other page to "CP"
// followed by its number, so 1252 becomes "CP1252".
std::string EncodingOf(UINT codePage) {
  if (codePage == CP_ACP) return platform::AnsiEncoding();
  if (codePage == CP_UTF8) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// Copies text plus a terminator into a Record block of the allocator hook. For example, 3 UTF-16
// characters take 8 bytes. It gives null when that size exceeds kMaxValueBytes or the allocation
// fails.
template <typename Char>
Char* CopyToRecord(const std::basic_string<Char>& text) {
  if ((text.size() + 1) * sizeof(Char) > kMaxValueBytes) return nullptr;
  auto* out = static_cast<Char*>(Allocate((text.size() + 1) * sizeof(Char), AllocKind::Record));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(Char));
  out[text.size()] = 0;
  return out;
}

}  // namespace

char* CVXCommon::ToNarrow(LPCWSTR text, UINT codePage) {
  if (!text) return nullptr;
  return CopyToRecord(platform::FromUtf16(text, EncodingOf(codePage).c_str()));
}

WCHAR* CVXCommon::ToWide(const char* text, UINT codePage) {
  if (!text) return nullptr;
  return CopyToRecord(platform::ToUtf16(text, EncodingOf(codePage).c_str()));
}

// copy holds the path cut to 255 characters and name holds the case-folded part after its last
// backslash. Both are empty for a null path. Because name comes from copy, its terminator at most
// lands at index 255, inside the 256-element array.
bool CVXCommon::FileNameOfPath(LPCWSTR path, WCHAR (&copy)[256], WCHAR (&name)[256]) {
  copy[0] = name[0] = 0;
  if (!path) return false;
  const size_t n = platform::BoundedLength(path, kPathChars);
  std::memcpy(copy, path, n * sizeof(WCHAR));
  copy[n] = 0;
  const std::u16string_view whole(copy, n);
  const size_t slash = whole.rfind(u'\\');
  const std::u16string_view file =
      slash == std::u16string_view::npos ? whole : whole.substr(slash + 1);
  for (size_t i = 0; i < file.size(); ++i) name[i] = platform::FoldCase(file[i]);
  name[file.size()] = 0;
  return true;
}

}  // namespace kv
