/*
 * Takes one DSC comment line apart without copying: Keyword and Value return views into the line,
 * Words splits a value on blanks, and Integer and Number accept a word only when all of it parses.
 * TextValue and Shown build new strings, the first resolving a PostScript string's escapes, the
 * second making the document's text fit for a message.
 */
#include "host/document/dsc_comment_line.h"

#include <charconv>

namespace host::dsc {

bool IsEol(char c) {
  return c == '\r' || c == '\n';
}

std::string_view Keyword(std::string_view line) {
  // The search starts past the leading "%%", so "%%Page: 1 1" gives "%%Page:" and "%%EOF", with no
  // colon or blank, gives the whole line.
  for (size_t i = 2; i < line.size(); ++i) {
    if (line[i] == ':') return line.substr(0, i + 1);
    if (line[i] == ' ' || line[i] == '\t') return line.substr(0, i);
  }
  return line;
}

std::string_view Value(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == npos) return {};
  std::string_view v = line.substr(colon + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

std::string TextValue(std::string_view v) {
  std::string out;
  if (v.empty() || v.front() != '(') {
    out.assign(v.substr(0, kMaxValue));
    return out;
  }
  int depth = 0;
  for (size_t i = 0; i < v.size() && out.size() < kMaxValue; ++i) {
    const char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      const char e = v[++i];
      if (e >= '0' && e <= '7') {
        int code = 0, digits = 0;
        for (; digits < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7'; ++digits, ++i)
          code = code * 8 + (v[i] - '0');
        // The digit loop stops one past the last digit; stepping back lets the for loop's ++i land
        // on it, so "\101x" yields 'A' then 'x'.
        --i;
        out += static_cast<char>(code & 0xFF);
      } else {
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
      continue;
    }
    // The outer parentheses are dropped and inner ones kept: "(a(b)c) rest" gives "a(b)c",
    // stopping at the matching close.
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) break;
    out += c;
  }
  return out;
}

std::vector<std::string_view> Words(std::string_view v) {
  std::vector<std::string_view> words;
  size_t i = 0;
  // At most eight words are kept; trailing blanks add no empty word.
  while (i < v.size() && words.size() < 8) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    const size_t start = i;
    while (i < v.size() && v[i] != ' ' && v[i] != '\t') ++i;
    if (i > start) words.push_back(v.substr(start, i - start));
  }
  return words;
}

bool Integer(std::string_view word, long long* value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size();
}

bool Number(std::string_view word, double* value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size();
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return text.size() > 40 ? out + "..." : out;
}

}  // namespace host::dsc
