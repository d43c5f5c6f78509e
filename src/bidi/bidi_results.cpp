/*
 * Builds and frees the helper's result records and turns a device's raw answer into a stored
 * value. Every block comes from the allocator hook through RecordBlock and goes back through
 * FreeBlock, so FreeResult and the list helpers release a record's identifier text and value.
 * StoreValue picks the decoding by record name and then by type code: the device-id record keeps
 * its bytes plus one zero, text-like codes go through StoreTextLike, and four-byte numeric codes
 * become an integer value. FormatOid renders identifier bytes as dotted decimal in a fixed
 * 256-character buffer.
 */
#include "bidi/bidi_results.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/tandor_exception.h"
#include "diagnostics/allocator.h"

namespace kv::bidi {

namespace {

// Size of the dotted-decimal buffer in WCHARs; the last place is always left for the terminator.
constexpr size_t kOidBufferChars = 256;
// Once the text reaches this many characters, FormatOid adds no further numbers.
constexpr size_t kOidStopChars = 252;
// Largest int32_t; lengths are kept as int32_t, so byte counts are checked against it.
constexpr int32_t kMaxWideChars = 2147483647;

// Asks for at least one byte, so a zero-length value still gets a non-null block that SetValue can
// store and FreeBlock release; a null block from the hook raises 8.
void* RecordBlock(size_t bytes) {
  void* block = Allocate(bytes ? bytes : 1, AllocKind::Record);
  if (!block) KV_RAISE(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

// Null blocks are skipped, so callers can free optional fields without checking them first.
void FreeBlock(void* block) {
  if (block) Release(&block, AllocKind::Record);
}

// Copies the terminator too; a null text stays null rather than becoming empty.
WCHAR* CopyText(const WCHAR* text) {
  if (!text) return nullptr;
  const size_t n = std::char_traits<char16_t>::length(text);
  auto* copy = static_cast<WCHAR*>(RecordBlock((n + 1) * sizeof(WCHAR)));
  std::memcpy(copy, text, (n + 1) * sizeof(WCHAR));
  return copy;
}

// Replaces the record's value by a copy of `size` bytes (a zero-length value reads nothing).
void SetValue(BidiResult* record, const void* bytes, size_t size, uint8_t kind) {
  // The new block is taken before the old one is freed, so a failed allocation raises and leaves
  // the record's previous value intact.
  BYTE* value = static_cast<BYTE*>(RecordBlock(size));
  if (size && bytes) std::memcpy(value, bytes, size);
  FreeBlock(record->value);
  record->value = value;
  record->valueLength = static_cast<int32_t>(size);
  record->valueKind = kind;
}

// WideByteLength counts the terminator, so an empty text gives 2 bytes (one zero unit); 0 comes
// back only for an over-long text, which raises 13.
void SetText(BidiResult* record, const std::u16string& text) {
  const int32_t bytes = WideByteLength(text.c_str());
  if (bytes == 0) KV_RAISE(ERROR_INVALID_DATA);
  SetValue(record, text.c_str(), static_cast<size_t>(bytes), kKindText);
}

// Bytes widened one to one, up to a 0 byte.
std::u16string Widened(const BYTE* bytes, size_t length) {
  std::u16string text;
  for (size_t i = 0; i < length && bytes[i] != 0; ++i) text.push_back(bytes[i]);
  return text;
}

// True when the answer starts with the two given bytes; answers shorter than two bytes never
// match.
bool Prefixed(const BYTE* bytes, DWORD length, BYTE first, BYTE second) {
  return length >= 2 && bytes[0] == first && bytes[1] == second;
}

// The order of checks matters: three two-byte prefixes mark single-byte text after them, a fourth
// marks UTF-16 units after it, then a whole printable answer is text, and anything else stays raw
// bytes. Example: bytes 1,21,'A','B' give the text "AB", stored as a 6-byte value.
void StoreTextLike(const BYTE* bytes, DWORD length, BidiResult* record) {
  // An empty answer is stored as empty text (two zero bytes), not as an empty value.
  if (length == 0) return SetText(record, {});
  const BYTE* rest = bytes + 2;
  // restLength is 0 for a one-byte answer, so nothing is read through rest in that case.
  const size_t restLength = length >= 2 ? length - 2 : 0;
  // A prefixed answer whose remainder is not printable falls through to the later checks, which
  // see the whole answer, prefix included.
  if ((Prefixed(bytes, length, 1, 21) || Prefixed(bytes, length, 1, 11) ||
       Prefixed(bytes, length, 253, 232)) &&
      IsPrintable(rest, restLength))
    return SetText(record, Widened(rest, restLength));
  if (Prefixed(bytes, length, 2, 78)) {
    // UTF-16 units; the last place holds the terminator, so one unit or none is empty.
    const size_t units = restLength / 2;
    // Example: 6 bytes after the prefix are 3 units; the first 2 are copied and the third is taken
    // as the terminator.
    std::u16string text(units ? units - 1 : 0, u'\0');
    if (!text.empty()) std::memcpy(text.data(), rest, text.size() * sizeof(char16_t));
    // Cuts at the first zero unit, so text carrying an earlier terminator keeps only what precedes
    // it.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return SetText(record, text);
  }
  // The whole answer with no prefix stripped; IsPrintable lets one trailing zero through, and
  // Widened drops it.
  if (IsPrintable(bytes, length)) return SetText(record, Widened(bytes, length));
  SetValue(record, bytes, length, kKindBytes);
}

}  // namespace

// Lets HookText release its buffer the same way record blocks are released.
void RecordFree::operator()(WCHAR* text) const {
  FreeBlock(text);
}

// The record is built in place in hook memory; if copying the name or the text throws, the partial
// record is freed before the exception goes on, so the caller never receives it.
BidiResult* NewResult(const CTandorString& name, const WCHAR* oidText) {
  void* memory = Allocate(sizeof(BidiResult), AllocKind::Object);
  if (!memory) KV_RAISE(ERROR_NOT_ENOUGH_MEMORY);
  auto* record = new (memory) BidiResult();
  try {
    record->name = name;
    record->oidText = CopyText(oidText);
  } catch (...) {
    FreeResult(record);
    throw;
  }
  return record;
}

// Frees the owned text and value, then the record; next is not followed, so the rest of a list is
// untouched.
void FreeResult(BidiResult* record) {
  if (!record) return;
  FreeBlock(record->oidText);
  FreeBlock(record->value);
  DeleteObject(record);
}

void FreeResultList(BidiResult* head) {
  while (head) {
    // next is read first because the record is gone after FreeResult.
    BidiResult* next = head->next;
    FreeResult(head);
    head = next;
  }
}

// Each copy is pushed on the front, so A->B->C copies to C'->B'->A'. On any failure the records
// built so far are freed and the exception is rethrown.
BidiResult* CopyResultList(const BidiResult* head) {
  BidiResult* copy = nullptr;
  try {
    for (const BidiResult* r = head; r; r = r->next) {
      BidiResult* c = NewResult(r->name, r->oidText);
      c->next = copy;
      copy = c;
      // Only a non-empty value is copied; valueKind is set after it, so a record without a value
      // still keeps its source's kind.
      if (r->value && r->valueLength > 0) SetValue(c, r->value, r->valueLength, r->valueKind);
      c->valueKind = r->valueKind;
    }
  } catch (...) {
    FreeResultList(copy);
    throw;
  }
  return copy;
}

// Each byte becomes its decimal number, joined by dots: bytes 1,3,6 give "1.3.6". A count of 0 or
// less gives empty text.
HookText FormatOid(const BYTE* bytes, int count) {
  if (!bytes) KV_RAISE(ERROR_NOT_ENOUGH_MEMORY);
  HookText text(static_cast<WCHAR*>(RecordBlock(kOidBufferChars * sizeof(WCHAR))));
  // Zero-filled, so the text is terminated wherever append stops.
  std::memset(text.get(), 0, kOidBufferChars * sizeof(WCHAR));
  size_t length = 0;
  auto append = [&](std::string_view part) {
    for (char c : part) {
      // Keeps the last place free for the terminator.
      if (length + 1 >= kOidBufferChars) return;
      text[length++] = static_cast<WCHAR>(c);
    }
  };
  for (int i = 0; i < count; ++i) {
    char number[8];
    // A byte prints as at most three digits, which fits the 8-char buffer.
    std::snprintf(number, sizeof number, "%hu", static_cast<unsigned short>(bytes[i]));
    append(number);
    // The check comes before the dot, so a text stopped here ends in a digit.
    if (length >= kOidStopChars) break;
    if (i + 1 < count) append(".");
  }
  text[length] = 0;
  return text;
}

// A zero passes only as the final byte; anywhere else it fails isprint. An empty range counts as
// printable.
bool IsPrintable(const BYTE* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == 0 && i + 1 == length) break;
    if (!std::isprint(bytes[i])) return false;
  }
  return true;
}

// Two bytes per unit, terminator included: 5 characters give 12 bytes. 0 marks a length that does
// not fit an int32_t.
int32_t WideByteLengthOf(size_t characters) {
  if (characters >= static_cast<size_t>(kMaxWideChars)) return 0;
  const int64_t bytes = (static_cast<int64_t>(characters) + 1) * 2;
  return bytes > kMaxWideChars ? 0 : static_cast<int32_t>(bytes);
}

int32_t WideByteLength(const WCHAR* text) {
  if (!text) KV_RAISE(ERROR_INVALID_DATA);
  size_t n = 0;
  while (n < static_cast<size_t>(kMaxWideChars) && text[n] != 0) ++n;
  return WideByteLengthOf(n);
}

void StoreValue(const BYTE* bytes, DWORD length, BYTE type, BidiResult* record) {
  // The record must be non-null, and bytes may be null only when length is 0; both checks raise
  // 87. The next check keeps length + 1 within int32_t, or raises 13.
  if (!record || (!bytes && length)) KV_RAISE(ERROR_INVALID_PARAMETER);
  if (length > static_cast<DWORD>(kMaxWideChars) - 1) KV_RAISE(ERROR_INVALID_DATA);
  // The name decides before the type code: the device-id record is stored as raw bytes whatever
  // code comes with it.
  if (record->name == u"DEVICE_ID") {
    // The device-id store keeps one zero byte more than the device sent.
    BYTE* value = static_cast<BYTE*>(RecordBlock(static_cast<size_t>(length) + 1));
    if (length) std::memcpy(value, bytes, length);
    value[length] = 0;
    FreeBlock(record->value);
    record->value = value;
    // valueLength counts the added zero: 3 bytes sent give 4 stored.
    record->valueLength = static_cast<int32_t>(length) + 1;
    record->valueKind = kKindBytes;
    return;
  }
  // Codes 0, 4 and 5 are decoded as text-like, and 1, 2 and 8 as a four-byte integer. Any other
  // code, or an integer answer of another length, leaves the record as it was.
  switch (type) {
    case 0:
    case 4:
    case 5:
      return StoreTextLike(bytes, length, record);
    case 1:
    case 2:
    case 8:
      if (length == 4) SetValue(record, bytes, 4, kKindInteger);
      return;
    default:
      return;
  }
}

}  // namespace kv::bidi
