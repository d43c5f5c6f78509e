// The private record's working form as JSON: every field by its name, strings as text, arrays
// as arrays, record elements as objects. Padding and unused ranges are not shown.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/win_types.h"

namespace host {

// `working` holds at least the working form's 14004 bytes.
nlohmann::ordered_json DevModeToJson(const BYTE* working);

// Sets the named fields of `object` in the working form. An unknown name, a value of the wrong
// type or range, or text longer than its field is an error naming the field; on error *error
// says what, and fields before it may already be set.
bool ApplyDevModeJson(const nlohmann::json& object, BYTE* working, std::string* error);

}  // namespace host
