// Modules loaded for their resources or their code, and the resources inside them.
#pragma once

#include "platform/locale.h"
#include "platform/win_types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
using LONG_PTR = std::intptr_t;

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// Integer resource types and names travel as pointers.
inline LPCWSTR MakeIntResource(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IsIntResource(LPCWSTR p) {
  return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0;
}
inline LPCWSTR const RT_STRING = MakeIntResource(6);

// A bare name is looked for in the system folder, then the Windows folder. Loading the same
// file again returns the same handle and counts a reference. Null with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
HMODULE LoadLibraryW(LPCWSTR fileName);

// An exported function of a code module; cast to its own type before calling. Null with
// ERROR_PROC_NOT_FOUND when the module does not export the name, ERROR_INVALID_HANDLE for a
// handle that is not a loaded module.
using FARPROC = void (*)();
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Integer types and names only. Fails with ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND or, when the resource exists only in other languages,
// ERROR_RESOURCE_LANG_NOT_FOUND.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Enumeration in ascending order of names and languages; a callback returning FALSE stops.
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE, LPCWSTR type, LPWSTR name, LONG_PTR param);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE, LPCWSTR type, LPCWSTR name, WORD language,
                                  LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param);
BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW callback,
                            LONG_PTR param);
