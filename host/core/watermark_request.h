// The per-page request (private escape 3883, 500 bytes) the maker's print processor sends before
// every page of an EMF job, and the application side of a watermark: after a page starts,
// escape 3884 and then the watermark text in one text call, which the plug-in captures.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/print_processor.h"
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
  bool lastPage = false;     // the job's last page (sheet side) printed
  // The cells: a booklet side's two pages (Position1 above, Position2 below); an N-up or plain
  // page is Position1 of its own cell. Cell flags: 2 Position1 holds a page, 1 Position2 does.
  uint32_t position1Page = 0;
  uint32_t position2Page = 0;
  uint32_t cellFlags = 0;
  // Fields set by the job description override what the page gives.
  std::map<std::string, int64_t> overrides;
};

// The 500 bytes of escape 3883 for a page (little-endian fields at their offsets).
std::array<BYTE, kWatermarkRequestBytes> BuildWatermarkRequest(const WatermarkPageFacts& page);

// The request as the maker's print processor fills it for one sheet side it hands the core:
// the side's first page's number (a booklet side: the lower of its two), the job's page count,
// whether this is the last side printed, the page's size and orientation, and the cells.
// The request as a line for --annotate: "page 3 of 3 (the last), orientation 1, Position1 page
// 3, Position2 page 0, cell flags 2".
std::string DescribeRequest(const WatermarkPageFacts& page);

WatermarkPageFacts SideRequestFacts(const SheetSide& side, uint32_t pageCount, int32_t pageWidth,
                                    int32_t pageHeight, uint16_t orientation, bool lastSide);

}  // namespace host
