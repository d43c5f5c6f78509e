// Where in the source an allocation was asked for: std::source_location where the standard
// library has it; a compiler without it records no place (the report then names the caller by
// its address alone).
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace kv {
using SourcePlace = std::source_location;
inline constexpr bool kHaveSourcePlace = true;
}  // namespace kv
#else
namespace kv {
struct SourcePlace {
  static constexpr SourcePlace current() noexcept { return {}; }
  constexpr const char* file_name() const noexcept { return ""; }
  constexpr const char* function_name() const noexcept { return ""; }
  constexpr unsigned line() const noexcept { return 0; }
};
inline constexpr bool kHaveSourcePlace = false;
}  // namespace kv
#endif
