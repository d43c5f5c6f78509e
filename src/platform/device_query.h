// The maker's device-query components, installed with the driver's bidirectional support: a
// session bound to one printer and a request object that carries a list of items, each an
// object identifier with a value. Only the slots the plug-in calls have meaning; the others
// are placeholders that keep those at their positions.
#pragma once

#include "platform/com.h"

inline constexpr CLSID CLSID_VXDeviceQuerySession = {
    0x88721C50, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
inline constexpr IID IID_IVXDeviceQuerySession = {
    0x88721C4F, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
inline constexpr CLSID CLSID_VXDeviceQueryRequest = {
    0x88721C4D, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
inline constexpr IID IID_IVXDeviceQueryRequest = {
    0x88721C4C, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};

// Type codes of item values as the plug-in reads and writes them.
inline constexpr DWORD kDeviceValueInteger = 2;

struct IVXDeviceQueryRequest;

struct IVXDeviceQuerySession : IUnknown {
  virtual HRESULT Open(LPCWSTR printerName) = 0;                                             // 3
  virtual HRESULT Reserved4() = 0;                                                           // 4
  virtual HRESULT SendRead(IVXDeviceQueryRequest* request) = 0;                              // 5
  virtual HRESULT Reserved6() = 0;                                                           // 6
  virtual HRESULT SendWrite(IVXDeviceQueryRequest* request) = 0;                             // 7
  virtual HRESULT Close() = 0;                                                               // 8
  virtual HRESULT Configure(DWORD a, DWORD b, DWORD c, LONG d, LONG e, LONG f, LONG g) = 0;  // 9
};

struct IVXDeviceQueryRequest : IUnknown {
  virtual HRESULT Reserved3() = 0;                           // 3
  virtual HRESULT Reserved4() = 0;                           // 4
  virtual HRESULT Reserved5() = 0;                           // 5
  virtual HRESULT SetItemOid(DWORD index, LPCWSTR oid) = 0;  // 6
  virtual HRESULT Reserved7() = 0;                           // 7
  virtual HRESULT Clear() = 0;                               // 8
  virtual HRESULT Reserved9() = 0;                           // 9
  virtual HRESULT Reserved10() = 0;                          // 10
  virtual HRESULT Reserved11() = 0;                          // 11
  virtual HRESULT Reserved12() = 0;                          // 12
  // The value's bytes are copied.
  virtual HRESULT SetItemValue(DWORD index, DWORD type, const BYTE* value, DWORD size) = 0;  // 13
  // The value comes from CoTaskMemAlloc (null when there is none); the caller frees it.
  virtual HRESULT GetItemValue(DWORD index, BYTE* type, BYTE** value, DWORD* length) = 0;  // 14
  virtual HRESULT Reserved15() = 0;                                                        // 15
  virtual HRESULT Reserved16() = 0;                                                        // 16
  virtual HRESULT Reserved17() = 0;                                                        // 17
  // 0 when the item has a value after the last read.
  virtual HRESULT GetItemStatus(DWORD index, HRESULT* status) = 0;  // 18
};
