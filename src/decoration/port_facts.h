// What the queue's printer data says about the device behind the port: whether its web
// server's address is known, and its model name.
#pragma once

#include <optional>
#include <vector>

#include "platform/win_types.h"

namespace kv {

// "VXEWSIPAddress" = address "," flag: flag 0 always, flag 1 on a connection to a print server
// or on platform 5.1 and later.
bool HasNetworkAddress(HANDLE printer);

// The model-name data stored under the port's name (or, for IPP ports, the device's address),
// else the cached device value "MODEL_NAME". The bytes as stored, followed by two zero bytes
// so that text is always terminated.
std::optional<std::vector<BYTE>> GetModelName(HANDLE printer);

}  // namespace kv
