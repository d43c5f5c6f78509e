// The tray and media lists that let a driver upgrade carry paper settings across renumbering:
// the legacy records of earlier versions and the Previous/Current lists (indices and names).
// Parsers never read past the value they are given; a count larger than the data stops at the
// data's end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace kv::devmode {

struct ListEntry {
  std::uint32_t index = 0;
  std::u16string name;

  bool operator==(const ListEntry&) const = default;
};

inline constexpr std::size_t kLegacyMediaNameChars = 64;
inline constexpr std::size_t kLegacyTrayNameChars = 24;

// Legacy records, repeated: a UTF-16 name that ends at the first two consecutive zero bytes (at
// any byte position), one skipped byte, then a little-endian 32-bit index. At most `count`
// records; names longer than maxChars are cut.
std::vector<ListEntry> ParseLegacyRecords(std::span<const BYTE> data, DWORD count,
                                          std::size_t maxChars);

// One little-endian 32-bit index per entry; a trailing partial word is ignored.
std::vector<std::uint32_t> ParseIndices(std::span<const BYTE> data);
std::vector<BYTE> IndexBytes(const std::vector<ListEntry>& entries);

// Names of a multi-string, up to the first empty one or the data's end.
std::vector<std::u16string> ParseMultiSz(std::span<const BYTE> data);
std::vector<BYTE> NameBytes(const std::vector<ListEntry>& entries);

// Pairs names with indices at the same position while both last, at most `count` entries; an
// empty name ends the list.
std::vector<ListEntry> PairList(DWORD count, const std::vector<std::uint32_t>& indices,
                                const std::vector<std::u16string>& names);

}  // namespace kv::devmode
