// The "outside" section of a machine description: real programs that stand in for Windows
// program paths (the preview application), the fakes of the maker's outside components, and,
// when shown, what they recorded during a job.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace host {

using OutsideFail = std::function<void(const std::string& key, const std::string& why)>;

// Installs what the section names; `fail` is called with the offending key.
void LoadOutsideSection(const nlohmann::ordered_json& value, const OutsideFail& fail);
// The section as loaded, with the recorded launches, calls and debugger output.
nlohmann::ordered_json ShowOutsideSection();

}  // namespace host
