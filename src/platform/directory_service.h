// The directory service's user and group objects, as far as asking a user's groups needs:
// opening an object by path, a user's group collection, its enumeration and the names.
#pragma once

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/win_errors.h"
#include "platform/win_types.h"

using VARTYPE = WORD;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_DISPATCH = 9;

struct IDispatch : IUnknown {};

struct VARIANT {
  VARTYPE vt;
  WORD reserved1;
  WORD reserved2;
  WORD reserved3;
  union {
    IDispatch* pdispVal;
    LONGLONG llVal;
  };
};

void VariantInit(VARIANT* v);
// Releases what the variant holds and leaves it empty.
HRESULT VariantClear(VARIANT* v);

struct IEnumVARIANT : IUnknown {
  // Up to count items; S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
};

struct IADs : IDispatch {
  virtual HRESULT get_Name(BSTR* name) = 0;
};

struct IADsMembers : IDispatch {
  virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
};

struct IADsUser : IADs {
  virtual HRESULT Groups(IADsMembers** groups) = 0;
};

inline constexpr IID IID_IDispatch = {
    0x4b7e0004, 0x0000, 0x4000, {0x80, 0x00, 0x4b, 0x56, 0x41, 0x44, 0x53, 0x04}};
inline constexpr IID IID_IEnumVARIANT = {
    0x4b7e0005, 0x0000, 0x4000, {0x80, 0x00, 0x4b, 0x56, 0x41, 0x44, 0x53, 0x05}};
inline constexpr IID IID_IADs = {
    0x4b7e0001, 0x0000, 0x4000, {0x80, 0x00, 0x4b, 0x56, 0x41, 0x44, 0x53, 0x01}};
inline constexpr IID IID_IADsMembers = {
    0x4b7e0002, 0x0000, 0x4000, {0x80, 0x00, 0x4b, 0x56, 0x41, 0x44, 0x53, 0x02}};
inline constexpr IID IID_IADsUser = {
    0x4b7e0003, 0x0000, 0x4000, {0x80, 0x00, 0x4b, 0x56, 0x41, 0x44, 0x53, 0x03}};

inline constexpr DWORD ADS_SECURE_AUTHENTICATION = 0x1;
inline constexpr DWORD ADS_READONLY_SERVER = 0x4;
inline constexpr HRESULT E_ADS_BAD_PATHNAME = MakeHresult(0x80005000u);
inline constexpr HRESULT E_ADS_UNKNOWN_OBJECT = MakeHresult(0x80005004u);

// Opens "WinNT://domain/user" (null user and password: the caller's own credentials).
HRESULT ADsOpenObject(LPCWSTR path, LPCWSTR user, LPCWSTR password, DWORD flags, REFIID iid,
                      void** object);
