// What a page's own comments and setup ask for its media.
#include <algorithm>
#include <charconv>
#include <string>

#include "host/document/dsc_comment_line.h"
#include "host/document/dsc_reader.h"

namespace host {

using namespace dsc;

// The page's own comments and setup, read ahead from its first byte (nothing is handed over):
// %%PageMedia:, %%PageBoundingBox: and a /PageSize [w h] the setup gives setpagedevice. The head
// ends at the end of the page setup, at the next page or trailer, at counted data or an
// embedded document, or after kPageHeadBytes.
void DscReader::ReadPageHead() {
  pageHead_ = DscPageHead{};
  while (end_ - run_ < kPageHeadBytes && Fill()) {
  }
  const size_t stop = std::min(end_, run_ + kPageHeadBytes);
  bool inSetup = false;
  std::string_view setup;  // the page setup's text so far
  size_t setupStart = 0;
  size_t at = run_;
  while (at < stop) {
    size_t lineEnd = 0;
    bool complete = false;
    LineEnd(at, &lineEnd, &complete);
    lineEnd = std::min(lineEnd, stop);
    size_t textEnd = lineEnd;
    while (textEnd > at && IsEol(buffer_[textEnd - 1])) --textEnd;
    const std::string_view line(buffer_.data() + at, textEnd - at);
    if (StartsWith(line, "%%")) {
      const std::string_view key = Keyword(line);
      const auto words = Words(Value(line));
      if (key == "%%Page:" || key == "%%Trailer" || key == "%%EOF" || key == "%%EndPageSetup" ||
          key == "%%BeginData:" || key == "%%BeginBinary:" || StartsWith(key, "%%BeginDocument"))
        break;
      if (key == "%%BeginPageSetup") {
        inSetup = true;
        setupStart = lineEnd;
      }
      if (key == "%%PageMedia:" && !words.empty())
        pageHead_.mediaName.assign(words[0].substr(0, 64));
      if (key == "%%PageBoundingBox:" && words.size() == 4) {
        bool ok = true;
        for (size_t i = 0; ok && i < 4; ++i) ok = Number(words[i], &pageHead_.box[i]);
        pageHead_.hasBox = ok;
      }
    }
    at = lineEnd;
    if (inSetup) setup = std::string_view(buffer_.data() + setupStart, at - setupStart);
  }
  pageHead_.hasPageSize = FindPageSize(setup, pageHead_.pageSize);
}

bool FindPageSize(std::string_view text, double size[2]) {
  const size_t key = text.find("/PageSize");
  if (key == npos || text.find("setpagedevice", key) == npos) return false;
  std::string_view rest = text.substr(key + 9);
  const auto skipBlank = [&] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || IsEol(rest.front())))
      rest.remove_prefix(1);
  };
  skipBlank();
  if (rest.empty() || rest.front() != '[') return false;
  rest.remove_prefix(1);
  for (int i = 0; i < 2; ++i) {
    skipBlank();
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), size[i]);
    if (ec != std::errc()) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  skipBlank();
  return !rest.empty() && rest.front() == ']';
}

}  // namespace host
