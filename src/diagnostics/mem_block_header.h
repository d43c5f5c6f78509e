// The header in front of every tracked block. It is also the record of the binary leak report
// file, so its layout is fixed: little-endian, 504 bytes, other bytes zero.
#pragma once

#include <cstddef>
#include <cstdint>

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
  uint8_t reserved3[8];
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

}  // namespace kv
