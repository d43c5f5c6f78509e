// The simulated machine keeps a descriptor as its text: the block holds the terminated text.
#include "platform/last_error.h"
#include "platform/security_descriptor.h"
#include "platform/sim/text_out.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

// Only the text's shape is checked: revision 1 and ':' as the second character. The descriptor
// returned is a local-memory copy of the text itself, and size counts its bytes with the
// terminator, so "D:" gives 6.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
  const std::u16string_view sddl = platform::View(text);
  if (!descriptor || revision != SDDL_REVISION_1 || sddl.size() < 2 || sddl[1] != u':') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *descriptor = sim::LocalTextCopy(sddl);
  if (!*descriptor) return FALSE;
  if (size) *size = static_cast<ULONG>((sddl.size() + 1) * sizeof(WCHAR));
  return TRUE;
}
