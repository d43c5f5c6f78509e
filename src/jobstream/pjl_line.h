// The one rule for a value inside a PJL command: quotation marks and control bytes become "~",
// everything else is sent as it is (UTF-8 unless a command says otherwise), and a value that
// does not fit its buffer is cut on a character boundary so the command keeps its closing
// quotation mark and line end. The encoding filter (pjl_text.h) is applied before this only
// where a name must be made fit for the printer's character set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jobstream/bounded_text.h"

namespace kv {

// UTF-8 of text with quotation marks and control characters (ESC included) replaced by "~",
// cut to maxBytes on a character boundary.
std::string PjlQuotedUtf8(std::u16string_view text, size_t maxBytes = std::string::npos);

// The same replacement on bytes of UTF-8 or of the system code page: neither encodes another
// character with a byte below 0x80 that could be one of these.
void ReplaceQuoteAndControlBytes(std::string& bytes);

// One or more PJL commands of fixed texts and values, written with one write. When the whole
// does not fit, the longest values are cut first, each on a character boundary of its own
// encoding, so every command is still present and whole.
class PjlLines {
 public:
  PjlLines& Text(std::string_view fixed);
  // A UTF-8 value.
  PjlLines& Value(std::string_view utf8);
  // A value in the encoding named (an iconv name, such as the system code page).
  PjlLines& Value(std::u16string_view text, const std::string& encoding);

  // Appends everything to out, values cut as needed; false (nothing appended) when even the
  // fixed texts do not fit.
  bool AppendTo(BoundedText& out) const;

 private:
  struct Piece {
    std::string bytes;
    bool value = false;
    std::u16string source;  // for a value in a code page: cut by characters, then encoded
    std::string encoding;
  };
  static std::string Cut(const Piece& piece, size_t maxBytes);

  std::vector<Piece> pieces_;
};

}  // namespace kv
