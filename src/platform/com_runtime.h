// The COM runtime: apartments per thread, object creation from registered classes and the
// task allocator.
#pragma once

#include "platform/com.h"
#include "platform/win_errors.h"
#include "platform/win_types.h"

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// The first call on a thread answers S_OK; a later one with the same model S_FALSE (and must be
// matched by CoUninitialize as well); one with the other model RPC_E_CHANGED_MODE, which is
// not counted.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// REGDB_E_CLASSNOTREG when no component of that class is installed.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** ppv);

void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* block);
