// The bidi settings helper's results: one record per value read from the device, in a singly
// linked list that owns its records, and the rules that turn a device's answer into a stored
// value. Every block comes from the allocator hook; failures raise CTandorException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/tandor_string.h"
#include "platform/win_types.h"

namespace kv::bidi {

// valueKind
inline constexpr uint8_t kKindNone = 255;
inline constexpr uint8_t kKindText = 1;   // wide text with its terminator
inline constexpr uint8_t kKindBytes = 3;  // raw bytes
inline constexpr uint8_t kKindInteger = 4;

struct BidiResult {
  CTandorString name;
  WCHAR* oidText = nullptr;  // owned
  BYTE* value = nullptr;     // owned
  int32_t valueLength = 0;
  uint8_t valueKind = kKindNone;
  BidiResult* next = nullptr;
};

// A wide text in a hook record, released with it.
struct RecordFree {
  void operator()(WCHAR* text) const;
};
using HookText = std::unique_ptr<WCHAR[], RecordFree>;

// A record with a copy of name and identifier text (either may be null/empty), no value.
BidiResult* NewResult(const CTandorString& name, const WCHAR* oidText);
void FreeResult(BidiResult* record);
void FreeResultList(BidiResult* head);
// A deep copy of the list, in reverse order.
BidiResult* CopyResultList(const BidiResult* head);

// The identifier as dotted decimal text; it stops growing once it reaches 252 characters.
HookText FormatOid(const BYTE* bytes, int count);

// Every byte printable, except that the last may be 0.
bool IsPrintable(const BYTE* bytes, size_t length);
// (characters + 1) * 2; 0 from 2147483647 characters on. A null text raises 13.
int32_t WideByteLength(const WCHAR* text);
int32_t WideByteLengthOf(size_t characters);

// Decodes a device's answer of `length` bytes and type code `type` into the record.
void StoreValue(const BYTE* bytes, DWORD length, BYTE type, BidiResult* record);

}  // namespace kv::bidi
