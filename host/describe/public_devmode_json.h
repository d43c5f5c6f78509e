// The public DEVMODE of a request as JSON: an object keyed by DEVMODEW member names. Members
// left out take the documented defaults (A4 portrait, 600 dpi, monochrome, simplex, one copy,
// source 15, media 1); dmFields, unless given, carries the bits of the members given.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/devmode_public.h"

namespace host {

// The public DEVMODE every member of which has its default and dmFields 0.
DEVMODEW DefaultPublicDevMode();

// Sets *dm from the defaults and the object. An unknown member, a value of the wrong type or
// out of the member's range, or a form name longer than 31 characters is an error naming the
// member.
bool PublicDevModeFromJson(const nlohmann::json& object, DEVMODEW* dm, std::string* error);

// Every member the JSON form knows, in table order.
nlohmann::ordered_json PublicDevModeToJson(const DEVMODEW& dm);

}  // namespace host
