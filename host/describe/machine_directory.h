// The "directory" section of a machine description: the directory service's users with the
// names of their groups, and, when shown, the objects a job opened there.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace host {

// Called with the keys that lead from the section to the offending value (none: the section).
using DirectoryFail =
    std::function<void(const std::vector<std::string>& keys, const std::string& why)>;

// Installs the users the section names.
void LoadDirectorySection(const nlohmann::ordered_json& value, const DirectoryFail& fail);
// The section as loaded, with the opens recorded since; null when there is nothing to show.
nlohmann::ordered_json ShowDirectorySection();

}  // namespace host
