// The maker's network-discovery component, installed beside the driver: it finds the device
// behind a queue's port and reports its network address. Only two of its methods are used.
#pragma once

#include "platform/com.h"

inline constexpr CLSID CLSID_VXNetworkDiscovery = {
    0x5A5AA0AA, 0x1DEB, 0x4683, {0x96, 0xB0, 0xB4, 0x33, 0x01, 0xE8, 0x39, 0x71}};
inline constexpr IID IID_IVXNetworkDiscovery = {
    0x454CB2AB, 0x0024, 0x4434, {0xA5, 0xC0, 0x0D, 0xF0, 0xFB, 0x3C, 0x3E, 0x74}};

struct IVXNetworkDiscovery : IUnknown {
  // found: non-zero when the device behind the port is known.
  virtual HRESULT FindDevice(LPCWSTR printerName, LPCWSTR portName, DWORD* found,
                             DWORD* detail) = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  // The address as text from CoTaskMemAlloc, which the caller frees.
  virtual HRESULT GetAddress(LPWSTR* address, DWORD* detail) = 0;
};
