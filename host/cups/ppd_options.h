// The plug-in's settings as PPD options: one table, as data, that both the generated PPD and
// the filter walk. A choice names the private record fields and driver features it sets; the
// filter applies them when CUPS passes the option (as a print dialog or an lpadmin default
// does), the PPD lists them with readable text.
#pragma once

#include <span>
#include <string_view>

namespace host {

struct PpdChoice {
  std::string_view keyword;
  std::string_view text;
  // What the choice sets: a JSON object with "private" fields and/or "features".
  std::string_view sets;
};

struct PpdOption {
  std::string_view keyword;
  std::string_view text;
  std::string_view group;  // "General", "Finishing", "JobStorage", "Watermark"
  std::string_view defaultChoice;
  std::span<const PpdChoice> choices;
  // Offered only when the queue's driver features name this feature ("" = always offered).
  std::string_view needsFeature;
};

std::span<const PpdOption> PpdOptions();

// The option of that keyword (compared as CUPS does, exactly), or null.
const PpdOption* FindPpdOption(std::string_view keyword);
const PpdChoice* FindPpdChoice(const PpdOption& option, std::string_view keyword);

}  // namespace host
