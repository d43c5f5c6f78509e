// Sockets as far as the plug-in uses them: start and stop, address parsing, and reverse
// lookups answered from the machine's name table.
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/sockets.h"
#include "platform/win_errors.h"

namespace {

// For base 16 both letter cases count as digits. For any other base only '0' up to the character
// before '0'+base are accepted, so base 8 takes 0 to 7.
bool IsDigitIn(char c, int base) {
  if (base == 16) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return c >= '0' && c < static_cast<char>('0' + base);
}

// OR-ing 0x20 folds an upper-case letter to lower case, so 'B' and 'b' both give 11. The result is
// only meaningful for characters that IsDigitIn accepted.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// One part of classic dotted text: decimal, octal with a leading 0, or hex with 0x.
bool ParsePart(const char*& p, unsigned long long* value) {
  int base = 10;
  // "0x1F" switches to base 16 and skips the prefix. "017" switches to base 8, and its leading
  // zero is read as digit 0, giving 15. A lone "0" is octal zero.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
    // A bare "0x" with no hex digit after it fails rather than reading as zero.
    if (!IsDigitIn(*p, 16)) return false;
  } else if (p[0] == '0') {
    base = 8;
  }
  if (!IsDigitIn(*p, base)) return false;
  *value = 0;
  while (IsDigitIn(*p, base)) {
    *value = *value * base + DigitValue(*p++);
    // The check runs after each digit, so the value never grows much past 32 bits. Any part above
    // 0xFFFFFFFF rejects the whole text.
    if (*value > 0xFFFFFFFFull) return false;
  }
  return true;
}

// Only four decimal parts separated by single dots, each 0 to 255, are accepted, with the
// terminator right after the last part. Leading zeros stay decimal, so "010" is 10.
bool ParseIpv4Strict(const char* p, BYTE out[4]) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return false;
    int v = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) v = v * 10 + (*p++ - '0'), ++digits;
    if (digits == 0 || v > 255) return false;
    out[i] = static_cast<BYTE>(v);
  }
  return *p == 0;
}

// Groups are collected in the order written. gap records how many groups came before "::", and the
// zero groups are inserted there afterwards.
bool ParseIpv6(const char* p, BYTE out[16]) {
  WORD groups[8] = {};
  int count = 0, gap = -1;
  // A leading "::" puts the gap at index 0. A single leading colon is rejected.
  if (p[0] == ':') {
    if (p[1] != ':') return false;
    gap = 0;
    p += 2;
  }
  while (*p) {
    if (count == 8) return false;
    // A trailing dotted IPv4 address fills the last two groups.
    const char* dot = std::strchr(p, '.');
    // A tail that holds a dot but no colon is read as an IPv4 address. It needs room for two
    // groups, so count must be at most 6.
    if (dot && !std::strchr(p, ':')) {
      BYTE v4[4];
      if (count > 6 || !ParseIpv4Strict(p, v4)) return false;
      groups[count++] = static_cast<WORD>(v4[0] << 8 | v4[1]);
      groups[count++] = static_cast<WORD>(v4[2] << 8 | v4[3]);
      p += std::strlen(p);
      break;
    }
    int digits = 0, v = 0;
    while (IsDigitIn(*p, 16) && digits < 5) v = v * 16 + DigitValue(*p++), ++digits;
    if (digits == 0 || digits > 4) return false;
    groups[count++] = static_cast<WORD>(v);
    // After a group, "::" marks the gap, and a second "::" is rejected. A lone trailing ':' is
    // also rejected.
    if (*p == ':') {
      ++p;
      if (*p == ':') {
        if (gap >= 0) return false;
        gap = count;
        ++p;
      } else if (*p == 0) {
        return false;
      }
    } else if (*p != 0) {
      return false;
    }
  }
  // Without a gap there must be exactly 8 groups. With a gap there can be at most 7, because "::"
  // stands for at least one zero group.
  if (gap < 0 ? count != 8 : count > 7) return false;
  WORD full[8] = {};
  if (gap < 0) {
    std::memcpy(full, groups, sizeof(full));
  } else {
    for (int i = 0; i < gap; ++i) full[i] = groups[i];
    // Groups after the gap are aligned to the end. For "1::2", groups are {1,2}, gap is 1 and
    // count is 2, so full[0] becomes 1 and full[7] becomes 2.
    for (int i = gap; i < count; ++i) full[8 - (count - i)] = groups[i];
  }
  // Each group is written high byte first, which is network order.
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<BYTE>(full[i] >> 8);
    out[2 * i + 1] = static_cast<BYTE>(full[i]);
  }
  return true;
}

// Owns the strings that the hostent points into. aliases is an empty null-terminated list, and
// addresses holds one entry followed by a null.
struct HostRecord {
  hostent entry{};
  std::string name;
  std::string address;
  char* aliases[1] = {nullptr};
  char* addresses[2] = {nullptr, nullptr};
};

}  // namespace

// The low byte of version is the major number. Major 0 is refused. Requests above 2.2 are granted
// as 2.2, and lower ones are granted as asked. Each success adds one startup, which WSACleanup
// takes back.
int WSAStartup(WORD version, WSADATA* data) {
  if ((version & 0xFF) < 1) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof(*data));
  const WORD highest = MakeWord(2, 2);
  const bool above = (version & 0xFF) > 2 || ((version & 0xFF) == 2 && (version >> 8) > 2);
  data->wVersion = above ? highest : version;
  data->wHighVersion = highest;
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  auto guard = sim::machine().lock();
  ++sim::machine().Network().startups;
  return 0;
}

int WSACleanup() {
  auto guard = sim::machine().lock();
  int& startups = sim::machine().Network().startups;
  // A cleanup with no startup left fails with WSANOTINITIALISED in the last-error slot and returns
  // -1.
  if (startups <= 0) {
    SetLastError(WSANOTINITIALISED);
    return -1;
  }
  --startups;
  return 0;
}

// Socket errors share the thread's last-error slot, so this reads whatever the SetLastError calls
// in this file stored.
int WSAGetLastError() {
  return static_cast<int>(GetLastError());
}

// Accepts one to four parts. The parts before the last are single bytes, and the last part fills
// what remains. For "10.1" the parts are {10,1}, the first byte becomes 10<<24 and lastBits is 24,
// giving 10.0.0.1. A trailing space is tolerated.
ULONG inet_addr(const char* text) {
  if (!text || !*text) return INADDR_NONE;
  unsigned long long parts[4];
  int count = 0;
  const char* p = text;
  while (true) {
    if (count == 4 || !ParsePart(p, &parts[count])) return INADDR_NONE;
    ++count;
    if (*p != '.') break;
    ++p;
  }
  if (*p != 0 && *p != ' ') return INADDR_NONE;
  // The last part fills the remaining bytes; the others are single bytes.
  ULONG host = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 0xFF) return INADDR_NONE;
    host |= static_cast<ULONG>(parts[i]) << (24 - 8 * i);
  }
  const int lastBits = 32 - 8 * (count - 1);
  // With a single part lastBits is 32, so the check is skipped. ParsePart has already limited that
  // part to 32 bits.
  if (lastBits < 32 && parts[count - 1] >> lastBits) return INADDR_NONE;
  host |= static_cast<ULONG>(parts[count - 1]);
  // The bytes are laid out most significant first and copied as they are, so the ULONG holds
  // network order on any host.
  BYTE bytes[4] = {static_cast<BYTE>(host >> 24), static_cast<BYTE>(host >> 16),
                   static_cast<BYTE>(host >> 8), static_cast<BYTE>(host)};
  ULONG network;
  std::memcpy(&network, bytes, 4);
  return network;
}

// Returns 1 on success and 0 for text that does not parse, without setting last error. Null
// arguments or an unknown family give -1.
int inet_pton(int family, const char* text, void* address) {
  if (!text || !address) {
    SetLastError(WSAEFAULT);
    return -1;
  }
  // IPv4 takes only the strict dotted-decimal form here. The octal, hex and short forms that
  // inet_addr allows are not accepted.
  if (family == AF_INET) return ParseIpv4Strict(text, static_cast<BYTE*>(address)) ? 1 : 0;
  if (family == AF_INET6) return ParseIpv6(text, static_cast<BYTE*>(address)) ? 1 : 0;
  SetLastError(WSAEAFNOSUPPORT);
  return -1;
}

// Needs at least one WSAStartup that has not been cleaned up. The key is the family plus the raw
// address bytes: 16 bytes for AF_INET6, 4 bytes for AF_INET and AF_NETBIOS.
hostent* gethostbyaddr(const char* address, int length, int family) {
  auto guard = sim::machine().lock();
  sim::NetworkNames& net = sim::machine().Network();
  if (net.startups <= 0) {
    SetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  if (family != AF_INET && family != AF_INET6 && family != AF_NETBIOS) {
    SetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  if (!address || length != (family == AF_INET6 ? 16 : 4)) {
    SetLastError(WSAEFAULT);
    return nullptr;
  }
  // Counts every lookup that passes validation, whether or not a host is found.
  ++net.lookups;
  auto it = net.hosts.find({family, std::string(address, length)});
  if (it == net.hosts.end()) {
    SetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  // One record per thread. The returned pointer stays valid on that thread, and each call
  // overwrites its contents.
  static thread_local HostRecord record;
  record.name = it->second;
  record.address.assign(address, length);
  record.addresses[0] = record.address.data();
  record.entry.h_name = record.name.data();
  record.entry.h_aliases = record.aliases;
  // AF_NETBIOS lookups are reported as AF_INET addresses.
  record.entry.h_addrtype = static_cast<short>(family == AF_NETBIOS ? AF_INET : family);
  record.entry.h_length = static_cast<short>(length);
  record.entry.h_addr_list = record.addresses;
  return &record.entry;
}
