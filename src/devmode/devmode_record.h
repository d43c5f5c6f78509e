// Typed access to a working form by field name. Names are checked against the layout table
// at compile time ("watermarkAngle", or "pageExceptions.inUse" for a member of a record
// element); offsets and types come from the table only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "devmode/devmode_layout.h"
#include "platform/read_trace.h"

namespace kv::devmode {

static_assert(std::endian::native == std::endian::little, "the record is little-endian");

// Where a name's elements lie.
struct Slot {
  const Field* field = nullptr;
  std::uint32_t member = 0;  // offset of the member within an element
  FieldType type = FieldType::Reserved;
  std::uint16_t length = 0;
  bool found = false;

  constexpr std::size_t count() const { return field->count; }
  constexpr std::uint32_t Offset(std::size_t i) const { return ElementOffset(*field, i) + member; }
};

// Plain loops: the sanitizer build cannot evaluate the library's pointer-based searches at
// compile time.
constexpr bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// "field" or "field.member"; a slot that is not `found` when unknown.
constexpr Slot Locate(std::string_view name) {
  std::size_t dot = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '.') {
      dot = i;
      break;
    }
  }
  const std::string_view head = name.substr(0, dot);
  for (const Field& f : kFields) {
    if (!SameName(f.name, head)) continue;
    if (dot == name.size()) return {&f, 0, f.type, f.length, true};
    const std::string_view tail = name.substr(dot + 1);
    for (const Member& m : f.members)
      if (SameName(m.name, tail)) return {&f, m.offset, m.type, m.length, true};
    return {};
  }
  return {};
}

template <std::size_t N>
struct FieldName {
  char text[N];
  consteval FieldName(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <FieldType type>
struct NumberOf;
template <>
struct NumberOf<FieldType::U32> {
  using type = std::uint32_t;
};
template <>
struct NumberOf<FieldType::I32> {
  using type = std::int32_t;
};
template <>
struct NumberOf<FieldType::I16> {
  using type = std::int16_t;
};
template <>
struct NumberOf<FieldType::F32> {
  using type = float;
};

// The slot of a name known at compile time; an unknown name does not compile.
template <FieldName N>
consteval Slot SlotOf() {
  constexpr Slot s = Locate(N.view());
  static_assert(s.found, "no such field in the working form");
  return s;
}

template <FieldName N>
using NumberFor = typename NumberOf<SlotOf<N>().type>::type;
template <FieldName N>
using TextViewFor =
    std::conditional_t<SlotOf<N>().type == FieldType::Char, std::string_view, std::u16string_view>;

// Plain loads and stores of the record's scalar and text encodings. Text writes cut to the
// field, terminate (except raw text) and zero the rest of the field.
template <typename T>
T Load(const BYTE* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <typename T>
void Store(BYTE* at, T v) {
  std::memcpy(at, &v, sizeof v);
}
std::u16string LoadWide(const BYTE* at, std::size_t units);
void StoreWide(BYTE* at, std::size_t units, std::u16string_view text, bool terminated);
std::string LoadNarrow(const BYTE* at, std::size_t bytes);
void StoreNarrow(BYTE* at, std::size_t bytes, std::string_view text);
// Integer fields (U32, I32, I16) as one wide type; stores keep the low bits.
std::int64_t LoadInteger(const BYTE* at, FieldType type);
void StoreInteger(BYTE* at, FieldType type, std::int64_t value);

// A field read, for a tool that asks which settings a fragment's writer read.
void TraceFieldRead(std::string_view name, std::size_t i, std::int64_t value);
void TraceFieldRead(std::string_view name, std::size_t i, double value);
void TraceFieldRead(std::string_view name, std::size_t i, std::string_view value);
void TraceFieldRead(std::string_view name, std::size_t i, std::u16string_view value);

// A view over a working form of at least kWorkingFormSize bytes. Out-of-range element indices
// read as zero or empty and write nothing.
template <typename Byte>
class BasicRecord {
 public:
  explicit BasicRecord(Byte* bytes) : bytes_(bytes) {}
  Byte* bytes() const { return bytes_; }

  template <FieldName N>
  auto Get(std::size_t i = 0) const {
    constexpr Slot s = SlotOf<N>();
    static_assert(IsNumber(s.type), "not a number field");
    using V = typename NumberOf<s.type>::type;
    const V v = i < s.count() ? Load<V>(bytes_ + s.Offset(i)) : V{};
    if (platform::ReadsTraced()) {
      if constexpr (std::is_floating_point_v<V>)
        TraceFieldRead(N.view(), i, static_cast<double>(v));
      else
        TraceFieldRead(N.view(), i, static_cast<std::int64_t>(v));
    }
    return v;
  }

  template <FieldName N>
  void Set(NumberFor<N> value, std::size_t i = 0) const requires(!std::is_const_v<Byte>) {
    constexpr Slot s = SlotOf<N>();
    if (i < s.count()) Store(bytes_ + s.Offset(i), value);
  }

  template <FieldName N>
  auto Text(std::size_t i = 0) const {
    constexpr Slot s = SlotOf<N>();
    static_assert(IsText(s.type), "not a text field");
    if constexpr (s.type == FieldType::Char) {
      std::string text = i < s.count() ? LoadNarrow(bytes_ + s.Offset(i), s.length) : std::string();
      if (platform::ReadsTraced()) TraceFieldRead(N.view(), i, std::string_view(text));
      return text;
    } else {
      std::u16string text =
          i < s.count() ? LoadWide(bytes_ + s.Offset(i), s.length) : std::u16string();
      if (platform::ReadsTraced()) TraceFieldRead(N.view(), i, std::u16string_view(text));
      return text;
    }
  }

  template <FieldName N>
  void SetText(TextViewFor<N> text, std::size_t i = 0) const requires(!std::is_const_v<Byte>) {
    constexpr Slot s = SlotOf<N>();
    static_assert(IsText(s.type), "not a text field");
    if (i >= s.count()) return;
    if constexpr (s.type == FieldType::Char) {
      StoreNarrow(bytes_ + s.Offset(i), s.length, text);
    } else {
      StoreWide(bytes_ + s.Offset(i), s.length, text, s.type == FieldType::WChar);
    }
  }

 private:
  Byte* bytes_;
};

using Record = BasicRecord<BYTE>;
using ConstRecord = BasicRecord<const BYTE>;

}  // namespace kv::devmode
