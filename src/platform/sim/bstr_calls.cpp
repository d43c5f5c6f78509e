/*
 * Length-prefixed wide strings: each block holds a 4-byte byte count, then the characters, then a
 * terminator. The pointer handed out points just past the count, so freeing and reading the length
 * both step back 4 bytes; for "ab" the count is 4 and the length is 2.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bstr.h"

BSTR SysAllocString(const WCHAR* text) {
  if (!text) return nullptr;
  const size_t units = std::char_traits<char16_t>::length(text);
  const DWORD bytes = static_cast<DWORD>(units * 2);
  auto* block = static_cast<BYTE*>(std::malloc(4 + bytes + 2));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, 4);
  std::memcpy(block + 4, text, bytes + 2);
  return reinterpret_cast<BSTR>(block + 4);
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<BYTE*>(text) - 4);
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  DWORD bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<BYTE*>(text) - 4, 4);
  return bytes / 2;
}
