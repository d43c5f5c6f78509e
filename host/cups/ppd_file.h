// The PPD (PPD 4.3 with CUPS's extensions) of a described queue: its page sizes and imageable
// areas from the spooler's forms, two-sided printing, resolution, colour model and media types
// from the device's capabilities, the plug-in's settings as options (ppd_options.h), and the
// filter line that puts kvrend after CUPS's own PostScript filters.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace host {

// `machine` is a machine as DescribeMachine shows it.
std::string MakePpd(const nlohmann::ordered_json& machine);

}  // namespace host
