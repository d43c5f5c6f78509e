// The options a CUPS filter gets ("name=value" pairs as CUPS passes them, quoting included) and
// how they map onto a job description: sides, number-up, copies, collate, media,
// orientation-requested, and "kv-" names for the plug-in's private settings by field name.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

using CupsOptions = std::vector<std::pair<std::string, std::string>>;

// Splits the options argument as CUPS does: blanks separate options; a value may be quoted with
// ' or " and a backslash takes the next character as it is; a name without a value is "true",
// "noNAME" is NAME "false". Later options replace earlier ones of the same name.
CupsOptions ParseCupsOptions(std::string_view text);

struct CupsJobArgs {
  std::string jobId, user, title, copies;
  CupsOptions options;
};

// The job description (JSON, as --job takes it) for the filter's arguments. *warnings gets one
// line for each option that is ignored (unknown kv- names, values the job cannot take).
nlohmann::json CupsJobDescription(const CupsJobArgs& args, std::vector<std::string>* warnings);

}  // namespace host
