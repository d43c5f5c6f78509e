// The user a token stands for, read with the platform's size probe into a hook buffer.
#pragma once

#include <string>

#include "platform/security.h"

namespace kv {

class TokenUserRecord {
 public:
  TokenUserRecord() = default;
  ~TokenUserRecord();
  TokenUserRecord(const TokenUserRecord&) = delete;
  TokenUserRecord& operator=(const TokenUserRecord&) = delete;

  // Reads the process token's user; with threadFirst, the calling thread's token when the
  // thread impersonates someone. False with the last error set when it cannot be read.
  bool Read(bool threadFirst);
  // The user's SID; valid while this object lives and after a successful Read.
  PSID Sid() const;

 private:
  BYTE* buffer_ = nullptr;
};

// Text form of the SID of the user the calling thread acts for; empty when unknown.
std::u16string CurrentUserSidText();

}  // namespace kv
