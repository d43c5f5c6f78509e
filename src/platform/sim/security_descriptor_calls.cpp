// The simulated machine keeps a descriptor as its text: the block holds the terminated text.
#include <cstring>

#include "platform/last_error.h"
#include "platform/local_memory.h"
#include "platform/security_descriptor.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
  const std::u16string_view sddl = platform::View(text);
  if (!descriptor || revision != SDDL_REVISION_1 || sddl.size() < 2 || sddl[1] != u':') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t bytes = (sddl.size() + 1) * sizeof(WCHAR);
  *descriptor = LocalAlloc(LMEM_FIXED, bytes);
  if (!*descriptor) return FALSE;
  std::memcpy(*descriptor, sddl.data(), sddl.size() * sizeof(WCHAR));
  static_cast<WCHAR*>(*descriptor)[sddl.size()] = 0;
  if (size) *size = static_cast<ULONG>(bytes);
  return TRUE;
}
