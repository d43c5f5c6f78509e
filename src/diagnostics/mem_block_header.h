// The header in front of every tracked block. It is also the record of the binary leak report
// file, so its layout is fixed: little-endian, 504 bytes, other bytes zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diagnostics/source_place.h"

namespace kv {

inline constexpr uint8_t kBlockSignature = 0xAA;
inline constexpr uint8_t kGuardByte = 0xD0;
inline constexpr size_t kGuardLength = 384;

enum class BlockSource : uint8_t { ProcessHeap = 0, CRuntime = 1, PageGuarded = 2 };

struct MemBlockHeader {
  uint8_t signature;
  uint8_t reserved0[7];
  MemBlockHeader* previous;
  MemBlockHeader* next;
  uint32_t id;
  uint32_t reserved1;
  uint64_t size;
  uint32_t kind;
  uint32_t reserved2;
  uint64_t caller;
  uint8_t reserved3[8];  // in memory only: the caller's place in the source (see below)
  uint8_t releasedAfterTeardown;
  uint8_t reserved4[7];
  uint64_t user;
  uint64_t raw;
  uint8_t source;
  uint8_t reserved5[3];
  uint8_t underrun;
  uint8_t overrun;
  uint8_t reserved6[2];
  uint64_t trailingGuardLength;
  uint64_t trailingGuardStart;
  uint64_t leadingGuardLength;
  uint8_t leadingGuard[kGuardLength];
};

inline constexpr size_t kBlockHeaderSize = 504;
static_assert(sizeof(MemBlockHeader) == kBlockHeaderSize);
static_assert(offsetof(MemBlockHeader, previous) == 8);
static_assert(offsetof(MemBlockHeader, next) == 16);
static_assert(offsetof(MemBlockHeader, id) == 24);
static_assert(offsetof(MemBlockHeader, size) == 32);
static_assert(offsetof(MemBlockHeader, kind) == 40);
static_assert(offsetof(MemBlockHeader, caller) == 48);
static_assert(offsetof(MemBlockHeader, releasedAfterTeardown) == 64);
static_assert(offsetof(MemBlockHeader, user) == 72);
static_assert(offsetof(MemBlockHeader, raw) == 80);
static_assert(offsetof(MemBlockHeader, source) == 88);
static_assert(offsetof(MemBlockHeader, underrun) == 92);
static_assert(offsetof(MemBlockHeader, overrun) == 93);
static_assert(offsetof(MemBlockHeader, trailingGuardLength) == 96);
static_assert(offsetof(MemBlockHeader, trailingGuardStart) == 104);
static_assert(offsetof(MemBlockHeader, leadingGuardLength) == 112);
static_assert(offsetof(MemBlockHeader, leadingGuard) == 120);

// The caller's place in the source rides in the padding after the caller address while the
// block lives; the report files get the header with those bytes zero, as the format has them.
static_assert(sizeof(SourcePlace) <= sizeof(MemBlockHeader::reserved3));
inline void SetBlockLocation(MemBlockHeader& block, const SourcePlace& where) {
  if constexpr (!kHaveSourcePlace) return;
  std::memcpy(block.reserved3, &where, sizeof where);
}
inline bool BlockLocation(const MemBlockHeader& block, SourcePlace* where) {
  if constexpr (!kHaveSourcePlace) return false;
  static constexpr uint8_t kNone[sizeof(block.reserved3)] = {};
  if (std::memcmp(block.reserved3, kNone, sizeof kNone) == 0) return false;
  std::memcpy(static_cast<void*>(where), block.reserved3, sizeof *where);
  return true;
}
inline MemBlockHeader AsRecorded(const MemBlockHeader& block) {
  MemBlockHeader copy;
  std::memcpy(&copy, &block, sizeof copy);
  std::memset(copy.reserved3, 0, sizeof copy.reserved3);
  return copy;
}

}  // namespace kv
