// Pages per sheet is kept twice: the core's own option (feature `PagesPerSheet`), by which the
// core lays pages out, and the plug-in's private field `pagesPerSheetIndex`, by which the
// plug-in writes its N-up hints, finishing and usage count. The settings dialog sets both from
// one choice; a job description may name either or both, and this makes them one again.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace host {

struct PagesPerSheetChoice {
  // The core's option, following the private field when that is named; empty when neither the
  // job nor the queue names the choice.
  std::string option;
  // The field to merge into the private settings when only the option names the choice.
  std::optional<uint32_t> index;
  std::string warning;  // the job's option and field disagree; the field won
};

// The core's option ("1", "2", "4", "6", "9", "16") for a pagesPerSheetIndex.
std::string PagesPerSheetOption(uint32_t index);

// How many pages the core puts on a sheet for it: 1 when the option is none of the six.
int PagesOnASheet(const PagesPerSheetChoice& choice);

// `machineFeatures` are the queue's options, `jobFeatures` and `privateFields` the job's. The
// job's private field wins over any option; the job's option wins over the queue's. An option
// that is none of the six leaves the field alone (the core then prints one page a sheet).
PagesPerSheetChoice ResolvePagesPerSheet(const std::map<std::string, std::string>& machineFeatures,
                                         const std::map<std::string, std::string>& jobFeatures,
                                         const nlohmann::json& privateFields);

}  // namespace host
