// How the command names a fragment of a job's stream and shows its bytes: the core's own parts
// by name, the plug-in's by injection point (or hook) and route.
#pragma once

#include <string>
#include <string_view>

#include "host/core/job_runner.h"

namespace host {

// "core: prolog", "plug-in, route A/B (DrvWriteSPBuf) at PSINJECT_COMMENTS (3)", ...
std::string FragmentOrigin(const Fragment& fragment);

// The bytes one line at a time, each line's end and control bytes shown as \n, \r, \xNN.
std::string VisibleLines(std::string_view bytes, std::string_view prefix);

}  // namespace host
