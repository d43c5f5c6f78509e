// The blocks the module's own operator new handed out, by address, so that its operator delete
// can tell them from blocks that came from outside the module. Kept in memory of its own (never
// through the hook it serves); safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

enum class BlockOwner : uint8_t { None = 0, HookObject = 1, HookRecord = 2, Raw = 3 };

// False when the table could not grow; the block is then not remembered.
bool RememberBlock(void* block, BlockOwner owner);
// How the block was taken, and forgets it; None for a block not remembered.
BlockOwner ForgetBlock(void* block);
size_t RememberedBlocks();

}  // namespace kv
