// Where each moved item of the current working form lay in the eight earlier layouts, as data:
// one row per item, one source per earlier version. The converters walk these rows; nothing
// else knows an old offset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/win_types.h"

namespace kv::devmode::conversion {

inline constexpr std::size_t kVersionCount = 8;
inline constexpr std::array<DWORD, kVersionCount> kSourceVersions = {
    0x00010014, 0x00010015, 0x00010016, 0x00010017, 0x00010018, 0x00010019, 0x00010020, 0x00010021};

// The column of a convertible version; nothing for any other version.
std::optional<std::size_t> VersionIndex(DWORD version);

// The move operation that carries an item.
enum class Move : std::uint8_t {
  HeaderAndSingles,
  PublicMirror,
  QualityOptions,
  WatermarkAndScaling,
  ResolutionOptions,
  Layout,
  JobStorage,
  SeparatorAndAccounting,
  PaperBlock,
  ManualDuplexSteps,
  UserInterfaceBlock,
  Strings,
  Identifiers,
  Tags,
  ImageShift,
  PageExceptions,
  FoldAdjustments,
};

enum class Unit : std::uint8_t {
  Bytes,    // `length` bytes at the destination; the source gives how many are moved
  Text,     // a UTF-16 string of `length` units, moved up to its terminator
  Entries,  // kPageExceptionCount entries of `length` bytes; the source gives the old entry size
};

inline constexpr std::uint32_t kPageExceptionCount = 30;

// An item's place in one earlier layout. `length` 0 means the row's length.
struct Source {
  std::int32_t offset = -1;  // -1: the version does not have the item
  std::uint16_t length = 0;
};

struct Row {
  Move move;
  std::string_view item;
  std::uint32_t to;  // offset in the current working form
  Unit unit;
  std::uint16_t length;
  std::array<Source, kVersionCount> from;
};

std::span<const Row> Rows();

// Built-in watermark names and the identifiers they stand for, in the order they are matched.
struct BuiltInWatermark {
  std::u16string_view name;
  DWORD id;
};
inline constexpr BuiltInWatermark kBuiltInWatermarks[] = {
    {u" [none]", 874}, {u" [Username]", 7060}, {u"Confidential", 879},
    {u"Draft", 878},   {u"SAMPLE", 880},
};

}  // namespace kv::devmode::conversion
