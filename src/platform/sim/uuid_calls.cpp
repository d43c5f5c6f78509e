/*
 * Numbers identifiers from a counter in the machine's shared state and formats them as
 * 36-character text. UuidToStringA allocates that text with new[], and RpcStringFreeA deletes it
 * and clears the caller's pointer.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/sim/machine.h"
#include "platform/uuid.h"

// Version-4 shaped identifiers numbered from the machine's counter, so a job's stream can be
// compared from run to run.
RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  DWORD n = 0;
  {
    auto guard = sim::machine().lock();
    n = ++sim::machine().Com().uuidsCreated;
  }
  *uuid = UUID{};
  // A counter of 0x12345 gives Data1 0x6b7e0001, Data2 0x2345 and Data4[4..7] of 00 01 23 45.
  uuid->Data1 = 0x6b7e0000u | (n >> 16 & 0xFFFF);
  uuid->Data2 = static_cast<WORD>(n & 0xFFFF);
  uuid->Data3 = 0x4000;
  uuid->Data4[0] = 0x80;
  for (int i = 0; i < 4; ++i) uuid->Data4[4 + i] = static_cast<BYTE>(n >> (24 - 8 * i));
  return RPC_S_OK;
}

RPC_STATUS UuidToStringA(const UUID* uuid, unsigned char** text) {
  if (!uuid || !text) return RPC_S_INVALID_ARG;
  // The 36 characters plus the terminator, which is copied into the returned string too.
  char buffer[37];
  std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                uuid->Data1, uuid->Data2, uuid->Data3, uuid->Data4[0], uuid->Data4[1],
                uuid->Data4[2], uuid->Data4[3], uuid->Data4[4], uuid->Data4[5], uuid->Data4[6],
                uuid->Data4[7]);
  auto* out = new (std::nothrow) unsigned char[sizeof buffer];
  if (!out) return RPC_S_OUT_OF_MEMORY;
  std::memcpy(out, buffer, sizeof buffer);
  *text = out;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(unsigned char** text) {
  if (!text) return RPC_S_INVALID_ARG;
  delete[] * text;
  *text = nullptr;
  return RPC_S_OK;
}
