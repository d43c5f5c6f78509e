// Which module holds a code address, and the function, source file and line it belongs to.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// With FROM_ADDRESS, `name` is an address inside the module; GetModuleFileNameW then answers
// the module's path. False with ERROR_MOD_NOT_FOUND for an address in no module.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);

struct SYMBOL_INFO {
  ULONG SizeOfStruct;
  ULONG MaxNameLen;  // characters that fit in Name, terminator included
  std::uint64_t Address;
  CHAR Name[1];
};

struct IMAGEHLP_LINE64 {
  DWORD SizeOfStruct;
  DWORD LineNumber;
  const CHAR* FileName;  // valid until SymCleanup
  std::uint64_t Address;
};

BOOL SymInitialize(HANDLE process, const CHAR* searchPath, BOOL invadeProcess);
BOOL SymSetSearchPath(HANDLE process, const CHAR* searchPath);
BOOL SymCleanup(HANDLE process);
// False with ERROR_MOD_NOT_FOUND when nothing is known about the address.
BOOL SymFromAddr(HANDLE process, std::uint64_t address, std::uint64_t* displacement,
                 SYMBOL_INFO* symbol);
BOOL SymGetLineFromAddr64(HANDLE process, std::uint64_t address, DWORD* displacement,
                          IMAGEHLP_LINE64* line);
