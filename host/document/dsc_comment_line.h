// The pieces of a DSC comment line: its keyword, its value, the value's words, numbers and
// text, as the reader takes them apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::dsc {

inline constexpr size_t npos = std::string_view::npos;
inline constexpr size_t kMaxValue = 255;  // DSC's line length; longer values are cut

bool IsEol(char c);
// The comment's keyword: up to and with its colon, or up to the first blank.
std::string_view Keyword(std::string_view line);
// What follows the colon, without the blanks around it.
std::string_view Value(std::string_view line);
// A text value: a PostScript string's contents with its escapes resolved, or the text as it is.
std::string TextValue(std::string_view v);
// The value's first eight words.
std::vector<std::string_view> Words(std::string_view v);
// A word that is a whole number.
bool Integer(std::string_view word, long long* value);
bool Number(std::string_view word, double* value);
bool StartsWith(std::string_view s, std::string_view prefix);
// The document's own text in a message: printable ASCII only, cut short.
std::string Shown(std::string_view text);

}  // namespace host::dsc
