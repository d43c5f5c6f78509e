/*
 * Reconciles the two records of pages per sheet. When the job's private pagesPerSheetIndex is a
 * usable integer, it fixes the core's option; otherwise the job's option is taken, then the
 * queue's, and turned into the index to merge. PagesPerSheetOption and IndexOf translate between
 * the two forms, and PagesOnASheet gives the count the core lays out.
 */
#include "host/core/pages_per_sheet.h"

#include <array>
#include <limits>
#include <string_view>

#include "host/document/dsc_comment_line.h"

namespace host {

namespace {

constexpr char kFeature[] = "PagesPerSheet";
constexpr char kField[] = "pagesPerSheetIndex";

// Options by index 1..6; 7 is also 16, every other index one page a sheet.
constexpr std::array<std::string_view, 6> kOptions = {"1", "2", "4", "6", "9", "16"};

// Positions are 1-based, so "16" gives 6 and this never yields 7.
std::optional<uint32_t> IndexOf(const std::string& option) {
  for (size_t i = 0; i < kOptions.size(); ++i)
    if (kOptions[i] == option) return static_cast<uint32_t>(i + 1);
  return std::nullopt;
}

std::optional<uint32_t> NamedIndex(const nlohmann::json& fields) {
  if (!fields.is_object()) return std::nullopt;
  const auto it = fields.find(kField);
  if (it == fields.end() || !it->is_number_integer()) return std::nullopt;
  // Only an integer from 0 to the largest 32-bit value is accepted; a negative, fractional,
  // textual or larger value counts as unusable.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(v);
  }
  const auto v = it->get<std::int64_t>();
  if (v < 0 || v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(v);
}

}  // namespace

std::string PagesPerSheetOption(uint32_t index) {
  if (index == 7) return "16";
  if (index >= 1 && index <= kOptions.size()) return std::string(kOptions[index - 1]);
  return "1";
}

int PagesOnASheet(const PagesPerSheetChoice& choice) {
  const auto index = IndexOf(choice.option);
  // std::stoi runs only on one of the six options, which all parse; any other option gives one
  // page a sheet.
  return index ? std::stoi(choice.option) : 1;
}

PagesPerSheetChoice ResolvePagesPerSheet(const std::map<std::string, std::string>& machineFeatures,
                                         const std::map<std::string, std::string>& jobFeatures,
                                         const nlohmann::json& privateFields) {
  PagesPerSheetChoice out;
  const auto jobOption = jobFeatures.find(kFeature);
  const auto queueOption = machineFeatures.find(kFeature);
  // A value the record cannot take fails the job's settings; nothing is passed over it.
  if (privateFields.is_object() && privateFields.contains(kField) && !NamedIndex(privateFields))
    return out;
  // A field of 3 gives option "4"; a job option of "2" beside it is overruled, and the warning
  // ends "4 pages a sheet".
  if (const auto index = NamedIndex(privateFields)) {
    out.option = PagesPerSheetOption(*index);
    if (jobOption != jobFeatures.end() && jobOption->second != out.option)
      out.warning = "the job's PagesPerSheet option \"" + dsc::Shown(jobOption->second) +
                    "\" and its pagesPerSheetIndex " + std::to_string(*index) +
                    " disagree: the private setting wins, " +
                    (out.option == "1" ? std::string("one page") : out.option + " pages") +
                    " a sheet";
    return out;
  }
  if (jobOption != jobFeatures.end())
    out.option = jobOption->second;
  else if (queueOption != machineFeatures.end())
    out.option = queueOption->second;
  else
    return out;  // nothing names it: both keep one page a sheet
  // An option that is none of the six, such as "3", leaves index empty, so no field is merged.
  out.index = IndexOf(out.option);
  return out;
}

}  // namespace host
