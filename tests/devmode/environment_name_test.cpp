/*
 * Checks that AdoptEnvironmentName turns a heap buffer of UTF-16 units into a string cut at
 * kUserNameChars and releases that buffer. Release is shown by the live Record block count being
 * the same before and after each call. The buffers are zero-filled, so only a text that fills the
 * whole buffer lacks a terminator, and that is the case that exercises the cut.
 */
#include "devmode/environment_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "diagnostics/allocator.h"

namespace {

using kv::devmode::AdoptEnvironmentName;
using kv::devmode::kUserNameChars;

// A name in an environment-style buffer of `units` units, unterminated when it fills them.
WCHAR* EnvironmentBuffer(const std::u16string& text, size_t units) {
  auto* buffer = static_cast<WCHAR*>(kv::Allocate(units * sizeof(WCHAR), kv::AllocKind::Record));
  std::memset(buffer, 0, units * sizeof(WCHAR));
  // Copying min(size, units) units means a text exactly `units` long leaves no zero unit, which is
  // the unterminated case; shorter texts keep the memset zeros after them.
  std::memcpy(buffer, text.data(), std::min(text.size(), units) * sizeof(WCHAR));
  return buffer;
}

TEST(EnvironmentName, AdoptsTextCutAtTheLimitAndReleasesTheBuffer) {
  const std::u16string full(kUserNameChars, u'n');
  struct Case {
    std::u16string text;
    size_t units;
    std::u16string expected;
  } const cases[] = {
      {u"alice", 128, u"alice"},
      {u"", 128, u""},
      {full.substr(1), kUserNameChars, full.substr(1)},  // limit - 1, terminated
      {full, kUserNameChars, full},                      // exactly the limit, unterminated
      {full + u"xyz", kUserNameChars + 3, full},         // longer: cut
  };
  for (const Case& c : cases) {
    const long before = kv::LiveBlocks(kv::AllocKind::Record);
    EXPECT_EQ(AdoptEnvironmentName(EnvironmentBuffer(c.text, c.units)), c.expected) << c.units;
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), before) << c.units;  // released
  }
  EXPECT_EQ(AdoptEnvironmentName(nullptr), u"");
}

}  // namespace
