// An open-addressing table of addresses with linear probing; its arrays come from calloc so that
// remembering a block never allocates through the operator it serves.
#include "diagnostics/owned_blocks.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace kv {

namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kRemoved = 1;  // no block lives at address 1
constexpr size_t kFirstCapacity = 1024;

struct Table {
  uintptr_t* keys = nullptr;
  BlockOwner* owners = nullptr;
  size_t capacity = 0;  // a power of two
  size_t used = 0;      // live and removed slots
  size_t live = 0;
};

// A spin lock: constant-initialised on every platform, so the table works from the first
// allocation of the module's load on; it is held only for a few table operations.
constinit std::atomic_flag g_busy;  // clear
constinit Table g_table;

class Locked {
 public:
  Locked() {
    while (g_busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~Locked() { g_busy.clear(std::memory_order_release); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

size_t SlotOf(uintptr_t key, size_t capacity) {
  return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 7) & (capacity - 1);
}

void Place(Table& t, uintptr_t key, BlockOwner owner) {
  size_t i = SlotOf(key, t.capacity);
  while (t.keys[i] != kEmpty && t.keys[i] != kRemoved) i = (i + 1) & (t.capacity - 1);
  if (t.keys[i] == kEmpty) ++t.used;
  t.keys[i] = key;
  t.owners[i] = owner;
  ++t.live;
}

// Room for one more, with removed slots dropped when the table is rebuilt.
bool Reserve(Table& t) {
  if ((t.used + 1) * 2 <= t.capacity) return true;
  size_t capacity = kFirstCapacity;
  while (capacity < (t.live + 1) * 4) capacity *= 2;
  Table grown;
  grown.keys = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
  grown.owners = static_cast<BlockOwner*>(std::calloc(capacity, sizeof(BlockOwner)));
  if (!grown.keys || !grown.owners) {
    std::free(grown.keys);
    std::free(grown.owners);
    return false;
  }
  grown.capacity = capacity;
  for (size_t i = 0; i < t.capacity; ++i)
    if (t.keys[i] != kEmpty && t.keys[i] != kRemoved) Place(grown, t.keys[i], t.owners[i]);
  std::free(t.keys);
  std::free(t.owners);
  t = grown;
  return true;
}

}  // namespace

bool RememberBlock(void* block, BlockOwner owner) {
  const auto key = reinterpret_cast<uintptr_t>(block);
  if (key <= kRemoved || owner == BlockOwner::None) return false;
  Locked guard;
  if (!Reserve(g_table)) return false;
  Place(g_table, key, owner);
  return true;
}

BlockOwner ForgetBlock(void* block) {
  const auto key = reinterpret_cast<uintptr_t>(block);
  Locked guard;
  Table& t = g_table;
  if (t.capacity == 0 || key <= kRemoved) return BlockOwner::None;
  for (size_t i = SlotOf(key, t.capacity);; i = (i + 1) & (t.capacity - 1)) {
    if (t.keys[i] == kEmpty) return BlockOwner::None;
    if (t.keys[i] == key) {
      t.keys[i] = kRemoved;
      const BlockOwner owner = t.owners[i];
      // The last block back (at the latest when the module unloads): the table goes too.
      if (--t.live == 0) {
        std::free(t.keys);
        std::free(t.owners);
        t = Table{};
      }
      return owner;
    }
  }
}

size_t RememberedBlocks() {
  Locked guard;
  return g_table.live;
}

}  // namespace kv
