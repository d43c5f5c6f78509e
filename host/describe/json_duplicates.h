// Keys a JSON object holds twice, which the parser takes silently (the last one counts): each
// as "$.path: the key \"name\" is given twice; the last one counts".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

std::vector<std::string> DuplicateKeys(std::string_view text);

}  // namespace host
