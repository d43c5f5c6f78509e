/*
 * Converts SIDs between "S-1-..." text and binary form. The layout is revision byte 1, a
 * sub-authority count, a six-byte big-endian authority, then 32-bit sub-authorities in host byte
 * order. SidLength checks the header that SidToText relies on.
 */
#include "platform/sim/sid_codec.h"

#include <cstring>

namespace sim {

namespace {

constexpr ULONGLONG kMaxAuthority = (1ull << 48) - 1;

// Parses decimal digits at text[*at]; false when there are none or the value exceeds max.
bool ParseNumber(std::u16string_view text, size_t* at, ULONGLONG max, ULONGLONG* value) {
  size_t i = *at;
  ULONGLONG v = 0;
  // The value is checked against max after each digit. With max at most 2^48-1, the running value
  // never overflows 64 bits before the check trips.
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i] - u'0');
    if (v > max) return false;
    ++i;
  }
  if (i == *at) return false;
  *at = i;
  *value = v;
  return true;
}

}  // namespace

std::vector<BYTE> SidFromText(std::u16string_view text) {
  // A lowercase 's' is also accepted, but only revision 1.
  if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text.substr(1, 3) != u"-1-")
    return {};
  size_t at = 4;
  ULONGLONG authority = 0;
  if (!ParseNumber(text, &at, kMaxAuthority, &authority)) return {};
  std::vector<DWORD> subs;
  while (at < text.size()) {
    // Each sub-authority must follow a '-'. A trailing '-' fails because ParseNumber needs a
    // digit, and one more than kMaxSubAuthorities fails.
    if (text[at++] != u'-' || subs.size() == kMaxSubAuthorities) return {};
    ULONGLONG sub = 0;
    if (!ParseNumber(text, &at, 0xFFFFFFFFull, &sub)) return {};
    subs.push_back(static_cast<DWORD>(sub));
  }
  std::vector<BYTE> sid(8 + subs.size() * 4);
  sid[0] = 1;
  sid[1] = static_cast<BYTE>(subs.size());
  // Example: "S-1-5-32-544" gives 16 bytes: 1, 2, five zero bytes and 5, then 32 and 544 as 4-byte
  // words.
  for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
  if (!subs.empty()) std::memcpy(sid.data() + 8, subs.data(), subs.size() * 4);
  return sid;
}

size_t SidLength(const BYTE* sid) {
  if (!sid || sid[0] != 1 || sid[1] > kMaxSubAuthorities) return 0;
  return 8 + sid[1] * 4u;
}

std::u16string SidToText(const BYTE* sid) {
  if (!SidLength(sid)) return {};
  ULONGLONG authority = 0;
  for (int i = 0; i < 6; ++i) authority = (authority << 8) | sid[2 + i];
  std::string text = "S-1-" + std::to_string(authority);
  for (int i = 0; i < sid[1]; ++i) {
    DWORD sub;
    std::memcpy(&sub, sid + 8 + i * 4, 4);
    text += "-" + std::to_string(sub);
  }
  return std::u16string(text.begin(), text.end());
}

}  // namespace sim
