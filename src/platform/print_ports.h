// Ports of a print server and the monitors that drive them.
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD PORT_TYPE_WRITE = 0x1;
inline constexpr DWORD PORT_TYPE_READ = 0x2;
inline constexpr DWORD PORT_TYPE_REDIRECTED = 0x4;
inline constexpr DWORD PORT_TYPE_NET_ATTACHED = 0x8;

struct PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};

// Level 2 only; a null or empty server name is this machine. Size rules as EnumFormsW; an
// unknown server fails with RPC_S_SERVER_UNAVAILABLE.
BOOL EnumPortsW(LPCWSTR serverName, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                LPDWORD returned);
