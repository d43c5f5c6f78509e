// Process tokens, security identifiers and account names.
#pragma once

#include "platform/win_types.h"

using PSID = void*;

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};

struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
static_assert(sizeof(TOKEN_USER) == 16);

// Only the token's user is simulated.
enum TOKEN_INFORMATION_CLASS : int { TokenUser = 1 };

enum SID_NAME_USE : int {
  SidTypeUser = 1,
  SidTypeGroup = 2,
  SidTypeDomain = 3,
  SidTypeAlias = 4,
  SidTypeWellKnownGroup = 5,
};

inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

// Pseudo handles: they need no closing.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

// Fails with ERROR_NO_TOKEN when the thread is not impersonating anyone.
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token);
// The token is closed with CloseHandle. Fails with ERROR_ACCESS_DENIED when the process's token
// may not be opened, or without TOKEN_QUERY in the access.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// A short (or no) buffer fails with ERROR_INSUFFICIENT_BUFFER and sets
// *returnLength to the size needed; the SID lies in the buffer after the structure.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                         PDWORD returnLength);

BOOL IsValidSid(PSID sid);
// 0 for an invalid SID.
DWORD GetLengthSid(PSID sid);

// Looks a SID up on the local system (null or empty system name). Counts are in characters:
// when either buffer is short, both counts are set to the sizes needed with the terminator
// and the call fails with ERROR_INSUFFICIENT_BUFFER; on success they hold the lengths without
// it. An unknown SID fails with ERROR_NONE_MAPPED.
BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameChars,
                       LPWSTR domainName, LPDWORD domainChars, SID_NAME_USE* use);

// "S-1-5-21-…" text and back; results are released with LocalFree.
BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* stringSid);
BOOL ConvertStringSidToSidW(LPCWSTR stringSid, PSID* sid);
