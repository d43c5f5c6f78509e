// The socket library's start and stop, address parsing and reverse name lookup.
#pragma once

#include "platform/win_types.h"

inline constexpr int AF_INET = 2;
inline constexpr int AF_NETBIOS = 17;
inline constexpr int AF_INET6 = 23;
inline constexpr ULONG INADDR_NONE = 0xFFFFFFFF;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

// The platform's layout (16-bit family and length), not the host's.
struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};

constexpr WORD MakeWord(BYTE low, BYTE high) {
  return static_cast<WORD>(low | (high << 8));
}

// Returns 0 or an error code; versions below 1.0 fail with WSAVERNOTSUPPORTED.
int WSAStartup(WORD version, WSADATA* data);
// 0, or -1 with WSANOTINITIALISED when the library was not started.
int WSACleanup();
int WSAGetLastError();
// Dotted IPv4 text (parts in decimal, octal or hex) in network byte order, or INADDR_NONE.
ULONG inet_addr(const char* text);
// 1 and the address; 0 for text that is not an address; -1 with WSAEAFNOSUPPORT.
int inet_pton(int family, const char* text, void* address);
// The name the machine's table gives an address; the result lives until the thread's next
// lookup. Null with WSAHOST_NOT_FOUND, or WSANOTINITIALISED before WSAStartup.
hostent* gethostbyaddr(const char* address, int length, int family);
