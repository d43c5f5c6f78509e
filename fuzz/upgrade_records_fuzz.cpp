// The legacy tray and media records and the UpgradeInfo Previous/Current lists, as the printer
// data holds them: the first bytes give a count and how the rest is split between the values.
#include <cstdint>
#include <span>
#include <vector>

#include "devmode/upgrade_lists.h"

using namespace kv::devmode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const DWORD count = data[0];
  const std::size_t split = std::size_t{data[1]} * (size - 3) / 255;
  const bool trays = data[2] & 1;
  // Each value is a buffer of its own size, so a read past it is reported.
  const std::vector<BYTE> first(data + 3, data + 3 + split);
  const std::vector<BYTE> second(data + 3 + split, data + size);

  const auto legacy =
      ParseLegacyRecords(first, count, trays ? kLegacyTrayNameChars : kLegacyMediaNameChars);
  for (const auto& e : legacy)
    if (e.name.size() > (trays ? kLegacyTrayNameChars : kLegacyMediaNameChars)) __builtin_trap();
  const auto indices = ParseIndices(first);
  const auto names = ParseMultiSz(second);
  const auto list = PairList(count, indices, names);
  if (list.size() > count) __builtin_trap();
  // What is written back reads back the same.
  const auto again = PairList(static_cast<DWORD>(list.size()), ParseIndices(IndexBytes(list)),
                              ParseMultiSz(NameBytes(list)));
  if (again != list) __builtin_trap();
  return 0;
}
