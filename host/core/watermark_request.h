// The application side of a watermark, as the platform's printing path does it for a job whose
// private settings carry one: before each page the page's watermark request (private escape
// 3883, 500 bytes), after the page starts escape 3884 and then the watermark text in one text
// call, which the plug-in captures.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace host {

inline constexpr ULONG kEscapeWatermarkRequest = 3883;
inline constexpr ULONG kEscapeWatermarkTextStart = 3884;
inline constexpr std::size_t kWatermarkRequestBytes = 500;

// Request fields a job description may set for a page, by name; false for unknown names.
bool IsWatermarkRequestField(std::string_view name);
// The names, for error messages.
std::string WatermarkRequestFieldNames();

struct WatermarkPageFacts {
  uint32_t pageNumber = 1;  // 1 for the first
  uint32_t pageCount = 1;
  int32_t pageWidth = 0;  // device pixels, as the page is drawn
  int32_t pageHeight = 0;
  uint16_t orientation = 1;  // 1 portrait, 2 landscape
  // Fields set by the job description override what the page gives.
  std::map<std::string, int64_t> overrides;
};

// The 500 bytes of escape 3883 for a page (little-endian fields at their offsets).
std::array<BYTE, kWatermarkRequestBytes> BuildWatermarkRequest(const WatermarkPageFacts& page);

}  // namespace host
