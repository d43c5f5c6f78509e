// The outside usage-data component: a dispatch interface whose own operations follow the seven
// of its dispatch base. Written from the calls the usage record makes.
#pragma once

#include "platform/bstr.h"
#include "platform/com.h"

inline constexpr CLSID CLSID_UsageData = {
    0x877A5D52, 0x5F6F, 0x4175, {0x90, 0x7D, 0xA6, 0xAC, 0x4E, 0x8F, 0x11, 0x71}};
inline constexpr IID IID_IUsageData = {
    0x079B9B31, 0x2097, 0x4DDF, {0x98, 0x34, 0xBD, 0x68, 0x9A, 0x75, 0x24, 0x14}};

struct IUsageData : IUnknown {
  // The dispatch base; the usage record does not use it.
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, DWORD locale, void** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPWSTR* names, UINT count, DWORD locale, LONG* ids) = 0;
  virtual HRESULT Invoke(LONG id, REFIID iid, DWORD locale, WORD flags, void* params, void* result,
                         void* exception, UINT* argError) = 0;
  // Its own operations, in slot order.
  virtual HRESULT SetItemText(LONG item, BSTR text) = 0;
  virtual HRESULT Submit() = 0;
  virtual HRESULT GetStatus(LONG* status) = 0;
  virtual HRESULT SetItemName(LONG item, BSTR text) = 0;
  virtual HRESULT SetItemNumber(LONG item, LONG value) = 0;
};
