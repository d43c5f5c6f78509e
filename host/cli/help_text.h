// Help text as a terminal shows it: lines of at most 80 columns.
#pragma once

#include <string>
#include <string_view>

namespace host {

inline constexpr size_t kHelpWidth = 80;

// `text` broken at spaces into lines of at most kHelpWidth columns, each starting with `indent`
// spaces (the first with `first` spaces); a bracketed group ("[-o OUT]") is never broken.
std::string Wrapped(std::string_view text, size_t first, size_t indent);

// "kvrend USAGE" wrapped, continuation lines under the first option, after `lead`.
std::string UsageLines(std::string_view lead, std::string_view usage);

}  // namespace host
