// Security descriptors in their text form, and the attributes that carry one to a create call.
#pragma once

#include "platform/win_types.h"

using PSECURITY_DESCRIPTOR = void*;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  PSECURITY_DESCRIPTOR lpSecurityDescriptor;
  BOOL bInheritHandle;
};

inline constexpr DWORD SDDL_REVISION_1 = 1;

// The descriptor is released with LocalFree. ERROR_INVALID_PARAMETER for another revision or
// text that is not a descriptor ("D:" or "O:"... form).
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size);
