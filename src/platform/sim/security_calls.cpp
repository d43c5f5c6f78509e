// Tokens, SIDs and account lookup over the simulated machine's user.
#include <cstring>

#include "platform/last_error.h"
#include "platform/local_memory.h"
#include "platform/security.h"
#include "platform/sim/machine.h"
#include "platform/sim/sid_codec.h"
#include "platform/sim/text_out.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

using sim::machine;

namespace {

// The values -1 and -2 as pointers. The token calls compare handles against these to accept only
// the current process and thread.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(~ULONG_PTR{0});
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(~ULONG_PTR{1});

// Sets the last error and returns FALSE, so each failure path is one return.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Parses the stored text and compares it byte for byte, using the length taken from the given SID.
bool SameSid(const std::u16string& text, const BYTE* sid, size_t length) {
  const std::vector<BYTE> bytes = sim::SidFromText(text);
  return bytes.size() == length && std::memcmp(bytes.data(), sid, length) == 0;
}

// The account a SID names: the user (when it resolves) or one of the groups.
const sim::Account* FindAccount(const sim::UserAccount& a, const BYTE* sid, SID_NAME_USE* use) {
  // The user is tried first, and only when userSidResolves is set. Groups are then tried in order,
  // and the first match wins.
  const size_t length = sim::SidLength(sid);
  if (a.userSidResolves && SameSid(a.user.sid, sid, length)) {
    *use = SidTypeUser;
    return &a.user;
  }
  for (const auto& group : a.groups) {
    if (SameSid(group.sid, sid, length)) {
      *use = SidTypeGroup;
      return &group;
    }
  }
  return nullptr;
}

// The caller must provide room for the text plus the terminator.
void CopyText(const std::u16string& text, LPWSTR out) {
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = 0;
}

}  // namespace

HANDLE GetCurrentProcess() {
  return kCurrentProcess;
}

HANDLE GetCurrentThread() {
  return kCurrentThread;
}

BOOL OpenThreadToken(HANDLE thread, DWORD, BOOL, HANDLE* token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  // Only the current-thread pseudo-handle is accepted.
  if (thread != kCurrentThread) return Fail(ERROR_INVALID_HANDLE);
  return Fail(ERROR_NO_TOKEN);  // simulated threads never impersonate
}

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  if (process != kCurrentProcess) return Fail(ERROR_INVALID_HANDLE);
  auto guard = machine().lock();
  machine().CountCall("OpenProcessToken");
  sim::UserState& user = machine().User();
  // When tokenOpens is false, every open fails with access denied.
  if (!user.account.tokenOpens) return Fail(ERROR_ACCESS_DENIED);
  // Each open advances nextToken by 4 and uses the result as the handle. The requested access is
  // kept per handle for the TOKEN_QUERY check in GetTokenInformation.
  HANDLE h = reinterpret_cast<HANDLE>(user.nextToken += 4);
  user.tokens[h] = access;
  *token = h;
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                         PDWORD returnLength) {
  // The checks run in order: handle known, TOKEN_QUERY granted, TokenUser class, stored SID
  // parses. Once the size is known, *returnLength is set even if the buffer is too small.
  if (!returnLength) return Fail(ERROR_INVALID_PARAMETER);
  auto guard = machine().lock();
  const sim::UserState& user = machine().User();
  auto it = user.tokens.find(token);
  if (it == user.tokens.end()) return Fail(ERROR_INVALID_HANDLE);
  if (!(it->second & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);
  if (infoClass != TokenUser) return Fail(ERROR_INVALID_PARAMETER);
  const std::vector<BYTE> sid = sim::SidFromText(user.account.user.sid);
  if (sid.empty()) return Fail(ERROR_INVALID_SID);
  // Example: a SID with 2 sub-authorities is 16 bytes, so needed is sizeof(TOKEN_USER) + 16.
  const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + sid.size());
  *returnLength = needed;
  if (!info || length < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  BYTE* base = static_cast<BYTE*>(info);
  // The SID bytes sit right after the header, and the header's Sid points at them inside the
  // caller's buffer.
  std::memcpy(base + sizeof(TOKEN_USER), sid.data(), sid.size());
  TOKEN_USER tu{};
  tu.User.Sid = base + sizeof(TOKEN_USER);
  std::memcpy(base, &tu, sizeof(tu));
  return TRUE;
}

// A SID is valid when SidLength accepts its header: revision 1 and at most kMaxSubAuthorities
// sub-authorities.
BOOL IsValidSid(PSID sid) {
  return sim::SidLength(static_cast<const BYTE*>(sid)) ? TRUE : FALSE;
}

// Returns 0 for a SID SidLength rejects.
DWORD GetLengthSid(PSID sid) {
  return static_cast<DWORD>(sim::SidLength(static_cast<const BYTE*>(sid)));
}

BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameChars,
                       LPWSTR domainName, LPDWORD domainChars, SID_NAME_USE* use) {
  if (!nameChars || !domainChars || !use) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  // Any non-empty system name fails; only the local machine is answered.
  if (systemName && *systemName) return Fail(RPC_S_SERVER_UNAVAILABLE);
  auto guard = machine().lock();
  machine().CountCall("LookupAccountSidW");
  SID_NAME_USE found = SidTypeUser;
  const sim::Account* account =
      FindAccount(machine().User().account, static_cast<const BYTE*>(sid), &found);
  if (!account) return Fail(ERROR_NONE_MAPPED);
  const DWORD nameNeeded = static_cast<DWORD>(account->name.size() + 1);
  const DWORD domainNeeded = static_cast<DWORD>(account->domain.size() + 1);
  // Both buffers are checked together. If either is missing or short, both needed sizes,
  // terminators included, are reported. Example: name "ab" and domain "D" need 3 and 2, and on
  // success the counts become 2 and 1.
  if (!name || *nameChars < nameNeeded || !domainName || *domainChars < domainNeeded) {
    *nameChars = nameNeeded;
    *domainChars = domainNeeded;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  CopyText(account->name, name);
  CopyText(account->domain, domainName);
  *nameChars = nameNeeded - 1;
  *domainChars = domainNeeded - 1;
  *use = found;
  return TRUE;
}

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* stringSid) {
  if (!stringSid) return Fail(ERROR_INVALID_PARAMETER);
  *stringSid = nullptr;
  const std::u16string text = sim::SidToText(static_cast<const BYTE*>(sid));
  if (text.empty()) return Fail(ERROR_INVALID_SID);
  *stringSid = sim::LocalTextCopy(text);
  return *stringSid != nullptr;
}

BOOL ConvertStringSidToSidW(LPCWSTR stringSid, PSID* sid) {
  if (!sid) return Fail(ERROR_INVALID_PARAMETER);
  *sid = nullptr;
  const std::vector<BYTE> bytes = sim::SidFromText(platform::View(stringSid));
  if (bytes.empty()) return Fail(ERROR_INVALID_SID);
  // The block comes from LocalAlloc, so the caller frees it with LocalFree.
  void* out = LocalAlloc(LMEM_FIXED, bytes.size());
  if (!out) return FALSE;
  std::memcpy(out, bytes.data(), bytes.size());
  *sid = out;
  return TRUE;
}
