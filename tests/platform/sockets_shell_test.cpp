/*
 * Tests the simulated address parsers, reverse host lookup and ShellExecuteW. IPv4 results are
 * compared as raw bytes in network order through the Bytes helper. Reverse lookups read a host
 * table seeded through sim::machine().Network() and work only between WSAStartup and WSACleanup.
 * Shell opens are recorded on the simulated machine, whose result field sets what later calls
 * return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/shell.h"
#include "platform/sockets.h"
#include "support/sim_fixture.h"

namespace {

class SocketsTest : public SimTest {};

// Copies the four address bytes as they are stored, so each case can be written in network byte
// order.
std::string Bytes(ULONG network) {
  return std::string(reinterpret_cast<const char*>(&network), 4);
}

TEST_F(SocketsTest, InetAddrClassicForms) {
  // inet_addr takes the classic forms: parts in decimal, octal with a leading 0 or hex with 0x,
  // and fewer than four parts, where the last part fills the remaining bytes. An oversized part, a
  // name, empty text or a fifth part gives INADDR_NONE.
  struct Case {
    const char* text;
    std::string bytes;  // empty: INADDR_NONE
  } cases[] = {
      {"192.0.2.7", std::string("\xC0\x00\x02\x07", 4)},
      {"10.1", std::string("\x0A\x00\x00\x01", 4)},
      {"0x7f.1", std::string("\x7F\x00\x00\x01", 4)},
      {"010.0.0.1", std::string("\x08\x00\x00\x01", 4)},
      {"192.0.2.256", ""},
      {"192.0.2", std::string("\xC0\x00\x00\x02", 4)},
      {"PC07", ""},
      {"", ""},
      {"1.2.3.4.5", ""},
  };
  for (const auto& c : cases) {
    const ULONG got = inet_addr(c.text);
    if (c.bytes.empty()) {
      EXPECT_EQ(got, INADDR_NONE) << c.text;
    } else {
      EXPECT_EQ(Bytes(got), c.bytes) << c.text;
    }
  }
}

TEST_F(SocketsTest, InetPtonIpv6) {
  struct Case {
    const char* text;
    int result;
    BYTE last;
  } cases[] = {{"2001:db8::7", 1, 7},    {"::1", 1, 1},     {"::ffff:192.0.2.7", 1, 7},
               {"2001:db8::1::2", 0, 0}, {"12345::", 0, 0}, {"fe80::1%4", 0, 0}};
  for (const auto& c : cases) {
    BYTE address[16] = {};
    EXPECT_EQ(inet_pton(AF_INET6, c.text, address), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(address[15], c.last) << c.text;
    }
  }
  BYTE a[16];
  ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::7", a), 1);
  EXPECT_EQ(a[0], 0x20);
  EXPECT_EQ(a[3], 0xB8);
  SetLastError(kSentinel);
  // An unknown family returns -1 with WSAEAFNOSUPPORT as the socket error.
  EXPECT_EQ(inet_pton(99, "1.2.3.4", a), -1);
  EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEAFNOSUPPORT));
}

TEST_F(SocketsTest, ReverseLookupNeedsTheLibraryAndTheTable) {
  const std::string address("\xC0\x00\x02\x07", 4);
  sim::machine().Network().AddHost(AF_INET, address, "printhost.example");
  SetLastError(kSentinel);
  // Before WSAStartup the lookup fails even though the host is in the table.
  EXPECT_EQ(gethostbyaddr(address.data(), 4, AF_INET), nullptr);
  EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSANOTINITIALISED));

  WSADATA data;
  ASSERT_EQ(WSAStartup(MakeWord(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MakeWord(2, 2));
  SetLastError(kSentinel);
  const hostent* host = gethostbyaddr(address.data(), 4, AF_INET);
  ASSERT_NE(host, nullptr);
  EXPECT_STREQ(host->h_name, "printhost.example");
  EXPECT_EQ(host->h_length, 4);
  EXPECT_EQ(GetLastError(), kSentinel);

  struct Case {
    int length;
    int family;
    DWORD error;
  } cases[] = {
      {4, AF_NETBIOS, WSAHOST_NOT_FOUND}, {16, AF_INET, WSAEFAULT}, {4, 5, WSAEAFNOSUPPORT}};
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(gethostbyaddr(address.data(), c.length, c.family), nullptr);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(c.error)) << c.family;
  }
  EXPECT_EQ(WSACleanup(), 0);
  SetLastError(kSentinel);
  // Startup was called once, so the second cleanup fails.
  EXPECT_EQ(WSACleanup(), -1);
  EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSANOTINITIALISED));
}

TEST_F(SocketsTest, ShellOpenIsRecorded) {
  const auto ok = reinterpret_cast<ULONG_PTR>(
      ShellExecuteW(nullptr, u"open", u"http://printhost/", nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  EXPECT_GT(ok, 32u);
  ASSERT_EQ(sim::machine().Shell().opens.size(), 1u);
  EXPECT_EQ(sim::machine().Shell().opens[0].verb, u"open");
  EXPECT_EQ(sim::machine().Shell().opens[0].file, u"http://printhost/");
  // Every later call returns this value unchanged.
  sim::machine().Shell().result = 5;  // access denied
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(
                ShellExecuteW(nullptr, u"open", u"http://x/", nullptr, nullptr, SW_SHOWNORMAL)),
            5u);
}

}  // namespace
