/*
 * Converts a devmode working buffer to and from JSON, driven by the field table kFields.
 * DevModeToJson shows every non-padding field, giving arrays at their full count and records as
 * objects of members. ApplyDevModeJson walks the JSON object's keys, finds each field, and has
 * Applier check the value's type and range before storing it into the buffer. Applying stops at
 * the first bad key and reports it through the optional error string. Fields written before that
 * point stay written. Text passes through local UTF-8, UTF-16 and Latin-1 conversions.
 */
#include "host/describe/devmode_json.h"

#include <cmath>
#include <limits>
#include <optional>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"

namespace host {

namespace {

using namespace kv::devmode;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Emits one to four bytes depending on the code point: U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Unpaired surrogates become U+FFFD so the JSON stays valid UTF-8.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A high surrogate followed by a low one is combined: D83D DE00 gives U+1F600, which takes
    // four bytes.
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The lead byte gives the number of continuation bytes. A sequence cut short or holding a byte
// without the 10xxxxxx pattern makes the whole text invalid.
std::optional<std::u32string> DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80             ? 0
                      : (b & 0xE0) == 0xC0 ? 1
                      : (b & 0xF0) == 0xE0 ? 2
                      : (b & 0xF8) == 0xF0 ? 3
                                           : -1;
    // Also rejects a lead byte that claims more bytes than remain.
    if (extra < 0 || static_cast<size_t>(extra) > s.size() - i - 1) return std::nullopt;
    // The mask keeps the lead byte's payload bits: 0x1F for two-byte sequences, 0x0F for three and
    // 0x07 for four.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (t & 0x3F);
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::u16string ToUtf16(const std::u32string& s) {
  std::u16string out;
  for (char32_t c : s) {
    // Code points above the BMP split into a pair: U+1F600 gives D83D DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Single-byte text is shown as Latin-1.
std::string NarrowToUtf8(std::string_view s) {
  std::string out;
  // Each byte is its own code point, so 0xE9 becomes C3 A9.
  for (char ch : s) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

// Record and padding types have no single value and show as null.
OrderedJson ShowValue(const BYTE* at, FieldType type, std::uint16_t length) {
  switch (type) {
    case FieldType::U32:
    case FieldType::I32:
    case FieldType::I16:
      return LoadInteger(at, type);
    case FieldType::F32:
      return static_cast<double>(Load<float>(at));
    case FieldType::WChar:
    case FieldType::WCharRaw:
      return ToUtf8(LoadWide(at, length));
    case FieldType::Char:
      return NarrowToUtf8(LoadNarrow(at, length));
    case FieldType::Record:
    case FieldType::Reserved:
      break;
  }
  return nullptr;
}

// A record element becomes an object keyed by member name, with each member read at its offset
// within the element.
OrderedJson ShowElement(const BYTE* element, const Field& f) {
  if (f.type != FieldType::Record) return ShowValue(element, f.type, f.length);
  OrderedJson object = OrderedJson::object();
  for (const Member& m : f.members)
    object[std::string(m.name)] = ShowValue(element + m.offset, m.type, m.length);
  return object;
}

// Holds the buffer being written and an optional place for the first error message.
struct Applier {
  BYTE* working;
  std::string* error;

  // Returns false so callers can return its result directly.
  bool Fail(const std::string& path, const std::string& what) {
    if (error) *error = "field '" + path + "': " + what;
    return false;
  }

  // Limits by type: U32 is 0 to 4294967295, I32 and I16 their signed ranges. The message names the
  // range, e.g. "expected an integer from -32768 to 32767".
  bool Integer(const Json& v, BYTE* at, FieldType type, const std::string& path) {
    std::int64_t lo = 0, hi = 0;
    if (type == FieldType::U32) hi = std::numeric_limits<std::uint32_t>::max();
    if (type == FieldType::I32) {
      lo = std::numeric_limits<std::int32_t>::min();
      hi = std::numeric_limits<std::int32_t>::max();
    }
    if (type == FieldType::I16) {
      lo = std::numeric_limits<std::int16_t>::min();
      hi = std::numeric_limits<std::int16_t>::max();
    }
    const std::string range =
        "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
    // Floating JSON numbers such as 1.5 are rejected, even when whole.
    if (!v.is_number_integer()) return Fail(path, range);
    std::int64_t n = 0;
    // Unsigned values are compared before the cast, so one above INT64_MAX cannot wrap to a
    // negative number and slip through.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(hi)) return Fail(path, range);
      n = static_cast<std::int64_t>(u);
    } else {
      n = v.get<std::int64_t>();
    }
    if (n < lo || n > hi) return Fail(path, range);
    StoreInteger(at, type, n);
    return true;
  }

  bool Value(const Json& v, BYTE* at, FieldType type, std::uint16_t length,
             const std::string& path) {
    switch (type) {
      case FieldType::U32:
      case FieldType::I32:
      case FieldType::I16:
        return Integer(v, at, type, path);
      case FieldType::F32: {
        if (!v.is_number()) return Fail(path, "expected a number");
        const double d = v.get<double>();
        // NaN, infinities and magnitudes beyond the float range are refused, so the narrowing cast
        // always gives a finite float.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
          return Fail(path, "number out of range for a 32-bit float");
        Store(at, static_cast<float>(d));
        return true;
      }
      case FieldType::WChar:
      case FieldType::WCharRaw:
      case FieldType::Char: {
        if (!v.is_string()) return Fail(path, "expected a string");
        const auto decoded = DecodeUtf8(v.get_ref<const std::string&>());
        if (!decoded) return Fail(path, "text is not valid UTF-8");
        // WChar and Char keep one unit for the terminator and WCharRaw uses them all: with length
        // 32, 31 units fit, or 32 for raw.
        const size_t room = type == FieldType::WCharRaw ? length : length - 1u;
        if (type == FieldType::Char) {
          std::string bytes;
          for (char32_t c : *decoded) {
            // Narrow text holds only code points up to 0xFF, one byte each, and no embedded NUL.
            if (c > 0xFF || c == 0) return Fail(path, "text must be Latin-1 without NUL");
            bytes.push_back(static_cast<char>(c));
          }
          if (bytes.size() > room)
            return Fail(path, "text of " + std::to_string(bytes.size()) +
                                  " characters is longer than " + std::to_string(room));
          StoreNarrow(at, length, bytes);
          return true;
        }
        const std::u16string wide = ToUtf16(*decoded);
        // The length check counts UTF-16 units, so a character above the BMP uses two.
        if (wide.find(u'\0') != std::u16string::npos) return Fail(path, "text must not hold NUL");
        if (wide.size() > room)
          return Fail(path, "text of " + std::to_string(wide.size()) +
                                " UTF-16 units is longer than " + std::to_string(room));
        // The last argument is true only for WChar, the type that keeps a terminator.
        StoreWide(at, length, wide, type == FieldType::WChar);
        return true;
      }
      case FieldType::Record:
      case FieldType::Reserved:
        break;
    }
    return Fail(path, "cannot be set");
  }

  bool Element(const Json& v, const Field& f, size_t i, const std::string& path) {
    // Each element's offset comes from ElementOffset, so array index i lands on its own slot.
    BYTE* element = working + ElementOffset(f, i);
    if (f.type != FieldType::Record) return Value(v, element, f.type, f.length, path);
    if (!v.is_object()) return Fail(path, "expected an object");
    // Only the members named are written. Members left out keep their current bytes.
    for (const auto& [name, value] : v.items()) {
      const Member* m = FindMember(f, name);
      if (!m) return Fail(path + "." + name, "unknown member");
      if (!Value(value, element + m->offset, m->type, m->length, path + "." + name)) return false;
    }
    return true;
  }

  bool SetField(const Json& v, const Field& f) {
    const std::string name(f.name);
    if (f.type == FieldType::Reserved) return Fail(name, "padding cannot be set");
    // A field with count 1 takes a bare value, not a one-element array.
    if (f.count == 1) return Element(v, f, 0, name);
    if (!v.is_array()) return Fail(name, "expected an array of " + std::to_string(f.count));
    // A shorter array writes only its leading elements, and the rest keep their bytes.
    if (v.size() > f.count)
      return Fail(name, "array of " + std::to_string(v.size()) + " elements, at most " +
                            std::to_string(f.count));
    for (size_t i = 0; i < v.size(); ++i)
      if (!Element(v[i], f, i, name + "[" + std::to_string(i) + "]")) return false;
    return true;
  }
};

}  // namespace

// Padding is skipped. Arrays always show all count elements, whatever they hold.
nlohmann::ordered_json DevModeToJson(const BYTE* working) {
  OrderedJson out = OrderedJson::object();
  for (const Field& f : kFields) {
    if (f.type == FieldType::Reserved) continue;
    if (f.count == 1) {
      out[std::string(f.name)] = ShowElement(working + f.offset, f);
      continue;
    }
    OrderedJson array = OrderedJson::array();
    for (size_t i = 0; i < f.count; ++i)
      array.push_back(ShowElement(working + ElementOffset(f, i), f));
    out[std::string(f.name)] = std::move(array);
  }
  return out;
}

bool ApplyDevModeJson(const nlohmann::json& object, BYTE* working, std::string* error) {
  if (!object.is_object()) {
    if (error) *error = "expected a JSON object of named fields";
    return false;
  }
  Applier applier{working, error};
  for (const auto& [name, value] : object.items()) {
    const Field* f = FindField(name);
    // An unknown name stops here with nothing written for it. Fields applied before it stay in the
    // buffer.
    if (!f) {
      if (error) *error = "unknown field '" + name + "'";
      return false;
    }
    if (!applier.SetField(value, *f)) return false;
  }
  return true;
}

}  // namespace host
