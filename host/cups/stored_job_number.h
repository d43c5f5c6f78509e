// The number of a stored job with automatic numbering. On the platform the driver's settings
// user interface puts the user's counter for the queue ("iJobCount" under
// HKEY_CURRENT_USER\Software\Corvantis\<the queue's VXRestrictedUserGuid>) into the job's
// private settings (`jobNumber`) and moves the counter on; a CUPS job has no such dialog, so the
// filter does it on the simulated machine, whose registry the queue's state file keeps.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace host {

// For a job description whose private settings ask for a numbered stored job (storage on, a
// mode, autoJobNumbering 1, no custom name): sets its `jobNumber` from the counter of the
// loaded machine's first queue and advances the counter (1 after 99). *note says what was done.
void NumberStoredJob(nlohmann::json* description, std::string* note);

}  // namespace host
