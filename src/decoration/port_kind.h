// How the queue reaches its printer: the port name and its kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

enum PortKind : int {
  kOtherPort = 0,  // network ports among them
  kLpt1 = 1,
  kLpt2 = 2,
  kLpt3 = 3,
  kUsbPort = 4,
  kDot4Port = 5,
  kFilePort = 6,
  kDrivePath = 8,  // a path on a drive; 7 is never given
};

inline constexpr size_t kPortNameChars = 259;
inline constexpr size_t kPortKindChars = 255;

// The queue's port (level 5; level 2 for a connection to a print server); nothing when there
// is none or it is 260 characters or longer.
std::optional<std::u16string> GetPortName(HANDLE printer);

// The first rule of the port-kind table whose text the upper-cased name contains.
PortKind PortKindOf(std::u16string_view portName);
PortKind GetPortKind(HANDLE printer);

}  // namespace kv
