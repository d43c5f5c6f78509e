// Unique identifiers and their text form.
#pragma once

#include "platform/win_types.h"

using UUID = GUID;
using RPC_STATUS = LONG;
inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;

RPC_STATUS UuidCreate(UUID* uuid);
// The canonical lower-case text (36 characters) in a string released with RpcStringFreeA.
RPC_STATUS UuidToStringA(const UUID* uuid, unsigned char** text);
RPC_STATUS RpcStringFreeA(unsigned char** text);
