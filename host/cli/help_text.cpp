/*
 * Wraps help text to kHelpWidth columns. Words splits the text at spaces but keeps each bracketed
 * group whole, and Lines fills lines greedily, breaking before any word that would pass the width.
 * UsageLines joins "kvrend COMMAND" into one leading word so that the options wrap beneath the
 * first option.
 */
#include "host/cli/help_text.h"

#include <vector>

namespace host {

namespace {

// Words, with a bracketed group kept as one.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Depth counts nested brackets, and a stray ']' never takes it below zero. Spaces inside
  // brackets stay in the word, and runs of spaces produce no empty words.
  int depth = 0;
  for (const char c : text) {
    if (c == '[') ++depth;
    if (c == ']' && depth > 0) --depth;
    if (c == ' ' && depth == 0) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string Lines(const std::vector<std::string>& words, size_t first, size_t indent) {
  std::string out(first, ' ');
  size_t column = first;
  bool lineEmpty = true;
  for (const std::string& w : words) {
    // A word first on its line is never moved down, so a word wider than the line overflows
    // instead of looping. At column 75, a 5-character word needs 75+1+5=81 > 80 columns, so the
    // line breaks before it.
    if (!lineEmpty && column + 1 + w.size() > kHelpWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += w;
    column += w.size();
    lineEmpty = false;
  }
  return out + "\n";
}

}  // namespace

std::string Wrapped(std::string_view text, size_t first, size_t indent) {
  return Lines(Words(text), first, indent);
}

std::string UsageLines(std::string_view lead, std::string_view usage) {
  std::vector<std::string> words = Words(usage);
  if (words.empty()) return std::string(lead) + "kvrend\n";
  // "kvrend COMMAND" stays on the first line; the options continue under the first of them.
  const std::string head = std::string(lead) + "kvrend " + words.front();
  words.erase(words.begin());
  if (words.empty()) return head + "\n";
  std::vector<std::string> all = {head};
  all.insert(all.end(), words.begin(), words.end());
  // With lead "  " the head "  kvrend info" is 13 characters, so continuation lines are indented
  // 14 spaces, lining up with the first option after the head and its space.
  return Lines(all, 0, head.size() + 1);
}

}  // namespace host
