// Emulated margins: per paper size, the physical offsets a model's XML helper configuration
// gives, in 1/1200 inch, turned into device pixels.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "settings/xml_helper_config.h"

namespace kv {

// "8.50x11.00" for a Letter page: width and length (tenths of a millimetre) in inches.
std::u16string EmulatedMarginsKey(SHORT paperWidth, SHORT paperLength);

// Four decimal numbers separated by "_" or blanks: portrait x, y, landscape x, y. Nothing
// when fewer than four are there.
std::optional<std::array<uint32_t, 4>> ParseEmulatedMargins(std::u16string_view text);

struct EmulatedMarginsQuery {
  SHORT paperWidth = 0;  // public DEVMODE, tenths of a millimetre
  SHORT paperLength = 0;
  SHORT orientation = 1;  // 1 portrait
  ULONG logPixelsX = 0;
  ULONG logPixelsY = 0;
};

// The physical offset for the paper from a loaded configuration.
std::optional<POINTL> FindEmulatedMarginsIn(const CVXXmlParserCommon& config,
                                            const EmulatedMarginsQuery& query);

// The same for a queue whose option of the XML feature ends in ".XML" and names a driver file.
std::optional<POINTL> FindEmulatedMargins(HANDLE printer, std::u16string_view xmlOption,
                                          const EmulatedMarginsQuery& query);

}  // namespace kv
