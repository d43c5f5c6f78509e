/*
 * Implements the text, integer and trace helpers that BasicRecord uses to read and write the
 * working form's raw bytes by field.
 */
#include "devmode/devmode_record.h"

namespace kv::devmode {

std::u16string LoadWide(const BYTE* at, std::size_t units) {
  std::u16string text;
  // Stops at the first zero unit or after units units, so an unterminated field is read whole.
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = Load<char16_t>(at + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void StoreWide(BYTE* at, std::size_t units, std::u16string_view text, bool terminated) {
  // A terminated field keeps its last unit for the zero: with 4 units, "abcdef" becomes "abc" plus
  // a zero, while a raw field stores "abcd". The whole field is zeroed first, so no old text
  // remains.
  const std::size_t room = terminated && units > 0 ? units - 1 : units;
  const std::size_t n = std::min(text.size(), room);
  std::memset(at, 0, 2 * units);
  if (n) std::memcpy(at, text.data(), 2 * n);
}

std::string LoadNarrow(const BYTE* at, std::size_t bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes && at[i] != 0; ++i) text.push_back(static_cast<char>(at[i]));
  return text;
}

void StoreNarrow(BYTE* at, std::size_t bytes, std::string_view text) {
  // Always reserves one byte for the terminator; a zero-byte field gets nothing.
  const std::size_t n = std::min(text.size(), bytes > 0 ? bytes - 1 : 0);
  std::memset(at, 0, bytes);
  if (n) std::memcpy(at, text.data(), n);
}

std::int64_t LoadInteger(const BYTE* at, FieldType type) {
  switch (type) {
    case FieldType::U32:
      return Load<std::uint32_t>(at);
    case FieldType::I32:
      return Load<std::int32_t>(at);
    case FieldType::I16:
      return Load<std::int16_t>(at);
    // Other types, such as F32 or text, read as 0.
    default:
      return 0;
  }
}

void StoreInteger(BYTE* at, FieldType type, std::int64_t value) {
  switch (type) {
    case FieldType::U32:
    case FieldType::I32:
      // Keeps the low bits: -1 stored in an I16 field becomes 0xFFFF, and bits above 32 are
      // dropped.
      Store(at, static_cast<std::uint32_t>(value));
      break;
    case FieldType::I16:
      Store(at, static_cast<std::uint16_t>(value));
      break;
    default:
      break;
  }
}

namespace {

std::string Shown(std::string_view name, std::size_t i) {
  std::string shown(name);
  // Index 0 shows the bare name; index 3 of pageExceptions shows as "pageExceptions[3]".
  if (i) shown += "[" + std::to_string(i) + "]";
  return shown;
}

}  // namespace

void TraceFieldRead(std::string_view name, std::size_t i, std::int64_t value) {
  platform::TraceRead("private", Shown(name, i), value);
}
void TraceFieldRead(std::string_view name, std::size_t i, double value) {
  platform::TraceRead("private", Shown(name, i), value);
}
void TraceFieldRead(std::string_view name, std::size_t i, std::string_view value) {
  platform::TraceRead("private", Shown(name, i), value);
}
void TraceFieldRead(std::string_view name, std::size_t i, std::u16string_view value) {
  platform::TraceRead("private", Shown(name, i), value);
}

}  // namespace kv::devmode
