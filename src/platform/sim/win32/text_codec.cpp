// Conversions between UTF-16 and byte encodings through the host's code pages. Encodings are
// named as on the POSIX host ("CP1252", "ISO-8859-1", ...) and replaced the same way: one '?'
// per UTF-16 unit the target cannot hold, one U+FFFD per byte that starts nothing valid.
#include "platform/text_codec.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/sim/utf8_text.h"

namespace platform {

namespace {

std::string Upper(const char* name) {
  std::string s(name ? name : "");
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsUtf8(const char* encoding) {
  const std::string n = Upper(encoding);
  return n == "UTF-8" || n == "UTF8";
}

// The host's code page for an encoding name; 0 when there is none.
UINT CodePage(const char* encoding) {
  const std::string n = Upper(encoding);
  auto number = [](const std::string& digits) -> UINT {
    if (digits.empty() || digits.size() > 5) return 0;
    for (char c : digits)
      if (c < '0' || c > '9') return 0;
    return static_cast<UINT>(std::stoul(digits));
  };
  if (n.rfind("CP", 0) == 0) return number(n.substr(2));
  if (n.rfind("WINDOWS-", 0) == 0) return number(n.substr(8));
  if (n.rfind("ISO-8859-", 0) == 0) {
    const UINT part = number(n.substr(9));
    return part >= 1 && part <= 16 ? 28590 + part : 0;
  }
  if (n == "ISO8859-1" || n == "LATIN1" || n == "ISO_8859-1") return 28591;
  if (n == "ASCII" || n == "US-ASCII") return 20127;
  if (n == "SHIFT_JIS" || n == "SJIS") return 932;
  return 0;
}

// The Windows code pages 1250 to 1258 leave some of 0x80-0x9F undefined; the host maps those to
// the C1 control of the same value, iconv refuses them. Refused here too, so both builds agree.
bool C1Undefined(UINT page, char16_t c) {
  return page >= 1250 && page <= 1258 && c >= 0x80 && c <= 0x9F;
}

bool Known(UINT page) {
  CPINFO info;
  return page != 0 && GetCPInfo(page, &info);
}

}  // namespace

std::string FromUtf16(std::u16string_view text, const char* encoding) {
  if (IsUtf8(encoding)) return sim::Utf8FromUtf16(text);
  const UINT page = CodePage(encoding);
  if (text.empty() || !Known(page)) return std::string();
  std::string out;
  // One unit at a time, as the POSIX host replaces what does not fit.
  for (char16_t unit : text) {
    const wchar_t c = static_cast<wchar_t>(unit);
    char bytes[8];
    BOOL usedDefault = FALSE;
    const DWORD flags = page >= 50000 || page == 20127 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(page, flags, &c, 1, bytes, sizeof bytes, "?",
                                      flags ? &usedDefault : nullptr);
    if (n <= 0 || usedDefault || (c >= 0xD800 && c <= 0xDFFF) || C1Undefined(page, unit))
      out += '?';
    else
      out.append(bytes, static_cast<size_t>(n));
  }
  return out;
}

std::u16string ToUtf16(std::string_view bytes, const char* encoding) {
  if (IsUtf8(encoding)) return sim::Utf16FromUtf8(bytes);
  const UINT page = CodePage(encoding);
  if (bytes.empty() || !Known(page)) return std::u16string();
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    wchar_t wide[4];
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    size_t take = IsDBCSLeadByteEx(page, b) && i + 1 < bytes.size() ? 2 : 1;
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                static_cast<int>(take), wide, 4);
    if (n <= 0 && take == 2) {
      take = 1;
      n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data() + i, 1, wide, 4);
    }
    if (n == 1 && C1Undefined(page, static_cast<char16_t>(wide[0]))) n = 0;
    if (n <= 0) {
      out += u'\xFFFD';
    } else {
      for (int k = 0; k < n; ++k) out += static_cast<char16_t>(wide[k]);
    }
    i += take;
  }
  return out;
}

}  // namespace platform
