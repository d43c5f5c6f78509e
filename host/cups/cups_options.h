// The options a CUPS filter gets ("name=value" pairs as CUPS passes them, quoting included) and
// how they map onto a job description: IPP names (sides, number-up, copies, collate, media,
// orientation-requested), the PPD's names (Duplex, PageSize, PageRegion, MediaType,
// Resolution, ColorModel and the generated KV options) and "kv-" names for the plug-in's
// private settings by field name.
//
// Under CUPS, CUPS's own filters (pstops, pdftopdf) have already laid out the document: page
// selection and order, N-up, orientation, fit-to-page, mirroring and, when the PPD asks for
// manual copies, the copies. Their sheets are the job's pages, so those options are not applied
// again; run by hand, number-up and orientation-requested are the job's.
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

// What the queue's PPD says about copies and media types.
struct CupsPpdFacts {
  bool manualCopies = true;    // *cupsManualCopies (CUPS's default when the PPD is silent)
  bool collateOption = false;  // the PPD has a Collate option, so the device collates
  std::vector<std::pair<std::string, int>> mediaTypes;  // MediaType keyword -> dmMediaType
};

// The facts of a PPD file; a file that cannot be read gives the defaults.
CupsPpdFacts ReadPpdFacts(const std::string& path);

struct CupsJobArgs {
  std::string jobId, user, title, copies;
  CupsOptions options;
  bool underCups = false;
  CupsPpdFacts ppd;
};

// The copies the job asks of the device, and whether CUPS has made them already.
struct CupsCopies {
  int device = 1;
  bool madeByCups = false;
};
CupsCopies CupsCopiesFor(const CupsJobArgs& args, std::vector<std::string>* warnings);

// The job description (JSON, as --job takes it) for the filter's arguments. *warnings gets one
// line for each option that is ignored (unknown kv- names, values the job cannot take or that
// are out of range) and for each conflict between options (saying which one wins).
nlohmann::json CupsJobDescription(const CupsJobArgs& args, std::vector<std::string>* warnings);

}  // namespace host
