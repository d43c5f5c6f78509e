/*
 * Reads the user of the calling thread's or process's token into a buffer from the allocator hook
 * and turns that user's SID into text. Read probes the needed size, allocates, zeroes and fills
 * the buffer. Sid reads the TOKEN_USER at the buffer's start, whose SID pointer points back into
 * the same buffer. The destructor releases the buffer. CurrentUserSidText runs Read and then Sid,
 * and frees the platform's string with LocalFree after copying it.
 */
#include "settings/token_user.h"

#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/local_memory.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "settings/value_reads.h"

namespace kv {

TokenUserRecord::~TokenUserRecord() {
  void* p = buffer_;
  Release(&p, AllocKind::Record);
}

bool TokenUserRecord::Read(bool threadFirst) {
  HANDLE token = nullptr;
  // The thread token is tried only with threadFirst, and is opened as self. It fails when the
  // thread does not impersonate, and the process token is then used.
  if (!(threadFirst && OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return false;
  bool ok = false;
  // The size probe must fail with ERROR_INSUFFICIENT_BUFFER and report a size from
  // sizeof(TOKEN_USER) up to kMaxValueBytes. Otherwise nothing is allocated.
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, nullptr, 0, &size) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER && size >= sizeof(TOKEN_USER) &&
      size <= kMaxValueBytes) {
    buffer_ = static_cast<BYTE*>(Allocate(size, AllocKind::Record));
    if (!buffer_) {
      SetLastError(ERROR_OUTOFMEMORY);
    } else {
      std::memset(buffer_, 0, size);
      ok = GetTokenInformation(token, TokenUser, buffer_, size, &size) && Sid() != nullptr;
    }
  }
  // The read's error is saved across CloseHandle so that the caller sees why the read failed, not
  // the result of closing.
  const DWORD error = GetLastError();
  CloseHandle(token);
  SetLastError(error);
  return ok;
}

PSID TokenUserRecord::Sid() const {
  if (!buffer_) return nullptr;
  TOKEN_USER user;
  // The header is copied out rather than read in place, so the buffer need not be aligned for
  // TOKEN_USER.
  std::memcpy(&user, buffer_, sizeof(user));
  return user.User.Sid;
}

std::u16string CurrentUserSidText() {
  TokenUserRecord record;
  if (!record.Read(true)) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(record.Sid(), &text)) return {};
  std::u16string result(platform::View(text));
  LocalFree(text);
  return result;
}

}  // namespace kv
