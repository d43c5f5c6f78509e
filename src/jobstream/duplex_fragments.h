// Tumble, duplex and collation requests as the printers parse them. Trailing blanks are part
// of the text; each request is followed by separate "\r" and "\n" writes.
#pragma once

#include <string_view>

namespace kv::fragments {

inline constexpr std::string_view kCr = "\r";
inline constexpr std::string_view kNewline = "\n";

// By the public duplex value: 2 long edge, 3 short edge.
inline constexpr std::string_view kTumbleLongEdge = "<< /Tumble true >> setpagedevice";
inline constexpr std::string_view kTumbleShortEdge = "<< /Tumble false >> setpagedevice ";

// By the public duplex value: 1 simplex, 2 long edge, 3 short edge.
inline constexpr std::string_view kDuplexOff = "<</Duplex false /Tumble false >> setpagedevice ";
inline constexpr std::string_view kDuplexLongEdge = "<</Duplex true /Tumble false >> setpagedevice";
inline constexpr std::string_view kDuplexShortEdge =
    "<</Duplex true /Tumble true >> setpagedevice ";

inline constexpr std::string_view kCollateOn = "<</Collate true>> setpagedevice";

}  // namespace kv::fragments
