/*
 * Parses and writes the tray and media lists used across driver upgrades. Legacy records give
 * index and name pairs directly. The Previous/Current lists are kept as a little-endian index
 * array and a UTF-16LE multi-string, which are parsed separately and joined by position in
 * PairList; IndexBytes and NameBytes write the two halves back.
 */
#include "devmode/upgrade_lists.h"

#include <algorithm>

namespace kv::devmode {

namespace {

// Assembled byte by byte, so the result is little-endian whatever the host's byte order.
std::uint32_t LoadLe32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void AppendLe32(std::vector<BYTE>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(v >> shift));
}

void AppendUnit(std::vector<BYTE>& out, char16_t c) {
  out.push_back(static_cast<BYTE>(c & 0xFF));
  out.push_back(static_cast<BYTE>(c >> 8));
}

}  // namespace

std::vector<ListEntry> ParseLegacyRecords(std::span<const BYTE> data, DWORD count,
                                          std::size_t maxChars) {
  std::vector<ListEntry> entries;
  std::size_t at = 0;
  while (entries.size() < count) {
    // The name ends at the first zero pair; a record without one is cut off.
    std::size_t end = at;
    while (end + 1 < data.size() && !(data[end] == 0 && data[end + 1] == 0)) ++end;
    if (end + 1 >= data.size()) break;
    // For bytes 41 00 00 00 followed by four index bytes, the pair starts at offset 1, so end is
    // 1, the name is 'A', byte 3 is skipped and the index is read at 4.
    const std::size_t indexAt = end + 2 + 1;  // past the zero pair and the skipped byte
    // Written as size < 4 or indexAt > size - 4 so that the unsigned subtraction cannot wrap.
    if (data.size() < 4 || indexAt > data.size() - 4) break;

    ListEntry entry;
    for (std::size_t i = at; i < end && entry.name.size() < maxChars; i += 2) {
      // An odd number of name bytes leaves a last unit whose missing high byte reads as zero.
      const BYTE high = i + 1 < end ? data[i + 1] : 0;
      entry.name.push_back(static_cast<char16_t>(data[i] | high << 8));
    }
    entry.index = LoadLe32(data.data() + indexAt);
    entries.push_back(std::move(entry));
    // The next record starts right after the index.
    at = indexAt + 4;
  }
  return entries;
}

std::vector<std::uint32_t> ParseIndices(std::span<const BYTE> data) {
  std::vector<std::uint32_t> indices;
  for (std::size_t at = 0; at + 4 <= data.size(); at += 4) indices.push_back(LoadLe32(&data[at]));
  return indices;
}

std::vector<BYTE> IndexBytes(const std::vector<ListEntry>& entries) {
  std::vector<BYTE> out;
  for (const ListEntry& e : entries) AppendLe32(out, e.index);
  return out;
}

std::vector<std::u16string> ParseMultiSz(std::span<const BYTE> data) {
  std::vector<std::u16string> names;
  std::u16string current;
  for (std::size_t at = 0; at + 2 <= data.size(); at += 2) {
    const char16_t c = static_cast<char16_t>(data[at] | data[at + 1] << 8);
    if (c != 0) {
      current.push_back(c);
      continue;
    }
    // An empty name, meaning two zero units in a row, ends the list.
    if (current.empty()) return names;
    names.push_back(std::move(current));
    current.clear();
  }
  // A last name without its terminator still counts, as far as the data goes.
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

std::vector<BYTE> NameBytes(const std::vector<ListEntry>& entries) {
  std::vector<BYTE> out;
  for (const ListEntry& e : entries) {
    for (char16_t c : e.name) AppendUnit(out, c);
    AppendUnit(out, 0);
  }
  // The extra zero unit ends the multi-string, so an empty list writes only that one unit (2
  // bytes).
  AppendUnit(out, 0);
  return out;
}

std::vector<ListEntry> PairList(DWORD count, const std::vector<std::uint32_t>& indices,
                                const std::vector<std::u16string>& names) {
  std::vector<ListEntry> entries;
  const std::size_t n = std::min<std::size_t>({count, indices.size(), names.size()});
  // For example, count 5 with 3 indices and 4 names gives at most 3 entries, and fewer if an empty
  // name comes first.
  for (std::size_t i = 0; i < n && !names[i].empty(); ++i)
    entries.push_back({indices[i], names[i]});
  return entries;
}

}  // namespace kv::devmode
