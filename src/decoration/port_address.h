// The network (or IEEE 1394) address of the device behind a port: from the device itself, the
// network-discovery component, or the port registry of the local spooler's monitors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

inline constexpr size_t kPortAddressChars = 256;

// At most 256 characters; nothing when the port has no address that can be found.
std::optional<std::u16string> FindPortAddress(std::u16string_view portName, HANDLE printer);

// The IPv4 address an IEEE 1394 printer reports in its INQUIRY reply.
std::optional<std::u16string> Find1394Address(int portNumber);

// The address the network-discovery component knows for the queue's port.
std::optional<std::u16string> AskNetworkDiscovery(HANDLE printer);

// The address kept in the port registry of the local spooler's monitors.
std::optional<std::u16string> FindRegisteredPortAddress(std::u16string_view portName);

}  // namespace kv
