// The bidirectional components of a machine description's "outside" section: the
// network-discovery component, the device-query components with the device's answers, and
// the setup module "kvbmini.dll"; shown back with what they recorded.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/describe/machine_outside.h"

namespace host {

// True when the key is one of this part's (then it was loaded, or `fail` was called).
bool LoadBidiOutsideKey(const std::string& key, const nlohmann::ordered_json& item,
                        const OutsideFail& fail);
void ShowBidiOutside(nlohmann::ordered_json* out);

}  // namespace host
