// The plug-in's settings as PPD options: one table, as data, that both the generated PPD and
// the filter walk. A choice names the private record fields and driver features it sets; the
// filter applies them when CUPS passes the option (as a print dialog or an lpadmin default
// does), the PPD lists them with readable text.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

struct PpdChoice {
  std::string_view keyword;
  std::string_view text;
  // What the choice sets: a JSON object with "private" fields, "features" and/or public
  // "devmode" members.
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

// Options whose value is text of the user's (a PPD custom option: "Custom.TEXT" or
// "{Name=TEXT}"); "Auto" leaves the field to the plug-in.
struct PpdTextOption {
  std::string_view keyword;
  std::string_view text;
  std::string_view field;        // the private text field
  std::string_view customField;  // the private flag that says the text is the user's
  int maxLength;
};
std::span<const PpdTextOption> PpdTextOptions();

// The PPD keyword of a form name: its letters and digits ("B5 (JIS)" is "B5JIS").
std::string PpdKeyword(std::string_view name);

// The option of that keyword (compared as CUPS does, exactly), or null.
const PpdOption* FindPpdOption(std::string_view keyword);
const PpdChoice* FindPpdChoice(const PpdOption& option, std::string_view keyword);

}  // namespace host
