// Wide text handed out by the simulated calls: into a caller's buffer, or in a local block.
#pragma once

#include <cstring>
#include <string_view>

#include "platform/local_memory.h"
#include "platform/win_types.h"

namespace sim {

// Copies text into a caller's buffer of size units: the units copied without the terminator,
// or, when there is no buffer or it is too small, the units needed with it.
inline DWORD CopyTextOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// A LocalAlloc block holding text and its terminator; null when the block cannot be had.
inline LPWSTR LocalTextCopy(std::u16string_view text) {
  auto* out = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = 0;
  return out;
}

}  // namespace sim
