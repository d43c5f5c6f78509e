/*
 * Tests the simulated security calls: process and thread tokens, GetTokenInformation for
 * TokenUser, LookupAccountSidW, the SID text converters and GetUserNameW. Most checks seed the
 * last error with kSentinel, make the call, and then compare the result, the last error and the
 * sizes written back. A success must therefore leave the last error untouched, and a failure must
 * name its reason. The fixture's Sid helper turns SID text into bytes for the lookups, and tests
 * change the simulated account through sim::machine().User() to make token opens or lookups fail.
 */
#include "platform/security.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/handles.h"
#include "platform/local_memory.h"
#include "platform/user.h"
#include "support/sim_fixture.h"

namespace {

class SecurityTest : public SimTest {
 protected:
  // The binary SID of text, for lookups.
  std::vector<BYTE> Sid(const char16_t* text) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(text, &sid)) << GetLastError();
    // GetLengthSid gives the SID's length in bytes, so the vector copies all of it; the copy lets
    // LocalFree release the converted SID while the caller keeps the bytes.
    std::vector<BYTE> bytes(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    LocalFree(sid);
    return bytes;
  }
};

TEST_F(SecurityTest, TokenUserNeedsTheProbedSize) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD needed = 0;
  SetLastError(kSentinel);
  // A null buffer with size 0 is the probe: it fails and writes the needed size, which must exceed
  // TOKEN_USER because the SID is stored after it.
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(TOKEN_USER));

  // Tries one byte short, exact, and 16 bytes over; only sizes at or above needed succeed, yet
  // returned equals needed in all three cases.
  for (DWORD size : {needed - 1, needed, needed + 16}) {
    std::vector<BYTE> buffer(size + 1, 0xCC);
    DWORD returned = 0;
    SetLastError(kSentinel);
    const BOOL ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &returned);
    EXPECT_EQ(ok, size >= needed) << size;
    EXPECT_EQ(GetLastError(), ok ? kSentinel : ERROR_INSUFFICIENT_BUFFER) << size;
    EXPECT_EQ(returned, needed) << size;
    if (!ok) continue;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    // The SID pointer lands just past the TOKEN_USER header inside the caller's buffer, so it
    // needs no separate free.
    EXPECT_EQ(user->User.Sid, buffer.data() + sizeof(TOKEN_USER));  // the SID lies inside
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(user->User.Sid, &text));
    EXPECT_EQ(std::u16string(text), sim::machine().User().account.user.sid);
    // LocalFree returns null on success, so the string must have come from the local heap.
    EXPECT_EQ(LocalFree(text), nullptr);
  }
  // Only the token is still open at this point.
  EXPECT_EQ(sim::machine().OpenHandleCount(), 1u);
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_EQ(sim::machine().OpenHandleCount(), 0u);
  SetLastError(kSentinel);
  // Closing the same handle twice fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SecurityTest, TokensThatCannotBeHadOrRead) {
  HANDLE token = reinterpret_cast<HANDLE>(1);
  SetLastError(kSentinel);
  // The current thread has no token of its own, so the open fails and also sets the non-null start
  // value to null.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(token, nullptr);

  // An access value of 0 still opens the token, but reading TokenUser is then denied, so rights
  // are checked when the token is used.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), 0, &token));  // no query right
  DWORD needed = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(token);

  // With tokenOpens false, the open itself is denied and the handle is set to null.
  sim::machine().User().account.tokenOpens = false;
  SetLastError(kSentinel);
  EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(token, nullptr);
}

TEST_F(SecurityTest, LookupAccountSidSizeRulesCountBothBuffers) {
  // jdoe / OFFICE: 5 and 7 units with the terminator.
  const auto sid = Sid(sim::machine().User().account.user.sid.c_str());
  // Sizes are in characters. If either buffer is short, the call fails and both sizes are set to
  // the needed counts with terminators, 5 and 7; on success they hold the lengths without
  // terminators, 4 and 6.
  struct Probe {
    DWORD nameChars, domainChars;
    BOOL ok;
    DWORD error, nameOut, domainOut;
  } probes[] = {
      {4, 7, FALSE, ERROR_INSUFFICIENT_BUFFER, 5, 7},
      {5, 6, FALSE, ERROR_INSUFFICIENT_BUFFER, 5, 7},
      {5, 7, TRUE, kSentinel, 4, 6},
      {128, 128, TRUE, kSentinel, 4, 6},
  };
  for (const auto& p : probes) {
    WCHAR name[128] = {}, domain[128] = {};
    DWORD nameChars = p.nameChars, domainChars = p.domainChars;
    // Starting at SidTypeDomain proves that a success sets SidTypeUser.
    SID_NAME_USE use = SidTypeDomain;
    SetLastError(kSentinel);
    EXPECT_EQ(LookupAccountSidW(nullptr, const_cast<BYTE*>(sid.data()), name, &nameChars, domain,
                                &domainChars, &use),
              p.ok)
        << p.nameChars << "/" << p.domainChars;
    EXPECT_EQ(GetLastError(), p.error);
    EXPECT_EQ(nameChars, p.nameOut);
    EXPECT_EQ(domainChars, p.domainOut);
    if (p.ok) {
      EXPECT_EQ(std::u16string(name), u"jdoe");
      EXPECT_EQ(std::u16string(domain), u"OFFICE");
      EXPECT_EQ(use, SidTypeUser);
    }
  }
}

TEST_F(SecurityTest, LookupAccountSidFindsGroupsAndRefusesTheRest) {
  // Adds a group to the simulated account, so its SID resolves as SidTypeGroup.
  sim::machine().User().account.groups.push_back({u"Accounting", u"OFFICE", u"S-1-5-21-9-9-9-513"});
  // The added group's SID succeeds, a SID that differs only in its last part is not mapped, and a
  // system other than this one is unavailable; on each failure, use keeps its SidTypeUser start
  // value.
  struct Case {
    const char16_t* sid;
    const char16_t* system;
    DWORD error;
    SID_NAME_USE use;
  } cases[] = {
      {u"S-1-5-21-9-9-9-513", nullptr, kSentinel, SidTypeGroup},
      {u"S-1-5-21-9-9-9-514", nullptr, ERROR_NONE_MAPPED, SidTypeUser},
      {u"S-1-5-21-9-9-9-513", u"OTHERHOST", RPC_S_SERVER_UNAVAILABLE, SidTypeUser},
  };
  for (const auto& c : cases) {
    const auto sid = Sid(c.sid);
    WCHAR name[64], domain[64];
    DWORD nameChars = 64, domainChars = 64;
    SID_NAME_USE use = SidTypeUser;
    SetLastError(kSentinel);
    EXPECT_EQ(LookupAccountSidW(c.system, const_cast<BYTE*>(sid.data()), name, &nameChars, domain,
                                &domainChars, &use),
              c.error == kSentinel)
        << std::string(c.sid, c.sid + 5);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(use, c.use);
  }
  // With userSidResolves false, even the account's own SID no longer maps.
  sim::machine().User().account.userSidResolves = false;
  const auto user = Sid(sim::machine().User().account.user.sid.c_str());
  WCHAR name[64], domain[64];
  DWORD nameChars = 64, domainChars = 64;
  SID_NAME_USE use;
  EXPECT_FALSE(LookupAccountSidW(nullptr, const_cast<BYTE*>(user.data()), name, &nameChars, domain,
                                 &domainChars, &use));
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
}

TEST_F(SecurityTest, SidTextIsParsedStrictly) {
  // Only S-1 followed by one authority and at most 15 subauthorities is accepted, each part a
  // decimal number within its range: 4294967295 passes as a subauthority but 4294967296 does not,
  // and the authority has an upper limit too. Empty or non-digit parts, a revision other than 1,
  // and a sixteenth subauthority are all refused.
  struct Case {
    const char16_t* text;
    bool valid;
  } cases[] = {
      {u"S-1-5-18", true},
      {u"S-1-5-21-4294967295-1-2-1001", true},
      {u"S-1-0", true},
      {u"S-1", false},
      {u"S-2-5-18", false},
      {u"S-1-5-", false},
      {u"S-1-5--18", false},
      {u"S-1-5-x", false},
      {u"S-1-5-4294967296", false},
      {u"S-1-281474976710656", false},
      {u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", true},
      {u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    PSID sid = reinterpret_cast<PSID>(1);
    SetLastError(kSentinel);
    EXPECT_EQ(ConvertStringSidToSidW(c.text, &sid), c.valid ? TRUE : FALSE)
        << std::u16string(c.text).size();
    EXPECT_EQ(GetLastError(), c.valid ? kSentinel : ERROR_INVALID_SID);
    if (!c.valid) {
      // Invalid text also sets the non-null start value to null.
      EXPECT_EQ(sid, nullptr);
      continue;
    }
    LPWSTR back = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(sid, &back));
    // Each accepted text must convert back unchanged, so every valid case is written in the form
    // the formatter produces.
    EXPECT_EQ(std::u16string(back), c.text);
    LocalFree(back);
    LocalFree(sid);
  }
}

TEST_F(SecurityTest, UserNameSizeRules) {
  // Sizes are in characters with the terminator: 4 is one short for the four-letter name and fails
  // reporting 5, while 5 and 257 succeed and also report 5.
  struct Probe {
    DWORD size;
    BOOL ok;
    DWORD error, sizeOut;
  } probes[] = {
      {4, FALSE, ERROR_INSUFFICIENT_BUFFER, 5},
      {5, TRUE, kSentinel, 5},
      {257, TRUE, kSentinel, 5},
  };
  for (const auto& p : probes) {
    WCHAR name[257] = {};
    DWORD size = p.size;
    SetLastError(kSentinel);
    EXPECT_EQ(GetUserNameW(name, &size), p.ok) << p.size;
    EXPECT_EQ(GetLastError(), p.error);
    EXPECT_EQ(size, p.sizeOut);
    // A failed call writes nothing into the zeroed buffer, so it reads as empty.
    EXPECT_EQ(std::u16string(name), p.ok ? u"jdoe" : u"");
  }
  SetLastError(kSentinel);
  // A null buffer with a null size pointer is a parameter error, not a size answer.
  EXPECT_FALSE(GetUserNameW(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An account whose name is empty makes the call fail with ERROR_NONE_MAPPED.
  sim::machine().User().account.user.name.clear();
  WCHAR name[8];
  DWORD size = 8;
  EXPECT_FALSE(GetUserNameW(name, &size));
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
}

}  // namespace
