// Print processors and the data types each accepts.
#pragma once

#include "platform/win_types.h"

struct DATATYPES_INFO_1W {
  LPWSTR pName;
};

// Level 1 only; size rules as EnumFormsW. An unknown processor fails with
// ERROR_UNKNOWN_PRINTPROCESSOR, an unknown server with RPC_S_SERVER_UNAVAILABLE.
BOOL EnumPrintProcessorDatatypesW(LPCWSTR serverName, LPCWSTR printProcessorName, DWORD level,
                                  LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
