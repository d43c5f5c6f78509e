// The MD5 digest: the RFC 1321 test suite, and lengths around the padding's block edges.
#include "settings/md5_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns each byte into two lowercase hex digits, high nibble first, so the 16 digest bytes give
// the 32-character form in the table; for example, 0xd4 becomes d4.
std::string Hex(const std::array<std::uint8_t, 16>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xF]);
  }
  return text;
}

// Byte i is (i*7+3) mod 256, so bytes 0, 1 and 36 are 3, 10 and 255. Because 7 is odd, any 256
// consecutive bytes take every value exactly once.
std::string Pattern(size_t n) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
  return bytes;
}

TEST(Md5Digest, MatchesTheReferenceSuite) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // The padding takes one block or two; whole blocks; bytes of every value.
      {Pattern(55), "52c0e574e1198de5fe3f8f11440dcb1b"},
      {Pattern(56), "46c9907fc908ee68b1e7b8e71286a518"},
      {Pattern(63), "a62f6d59e837867693f042f5b8f5a236"},
      {Pattern(64), "7160b8fb5e9e4023d549c3971fbaeead"},
      {Pattern(65), "70bd662e7aefbda85a0f7244167b7897"},
      {Pattern(119), "e84905d4214f4d1ca56c2cdcc152b143"},
      {Pattern(120), "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
      {Pattern(1000), "10046f077f2082ac19676b8079f1cb1a"},
  };
  // The input size in the failure message names the case. The digest is dereferenced only after
  // the check that one was returned.
  for (const auto& c : cases) {
    const auto digest = kv::Md5(c.input);
    ASSERT_TRUE(digest) << c.input.size();
    EXPECT_EQ(Hex(*digest), c.digest) << c.input.size();
  }
}

}  // namespace
