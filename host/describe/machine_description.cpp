#include "host/describe/machine_description.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "host/cli/input_file.h"
#include "host/describe/default_machine.h"
#include "host/describe/json_node.h"
#include "host/describe/machine_directory.h"
#include "host/describe/machine_outside.h"
#include "platform/device_capabilities.h"
#include "platform/devmode_public.h"
#include "platform/files.h"
#include "platform/print_forms.h"
#include "platform/sim/machine.h"
#include "platform/sockets.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// What the platform bounds about a value. Containers pass their rule on to keys and items.
struct Rule {
  size_t maxChars = 0;      // UTF-16 units; 0: any length
  bool path = false;        // a full Windows path ("C:\..."), or empty
  bool nonEmpty = false;    // an empty text would end a list the platform packs
  ULONGLONG maxNumber = 0;  // 0: the member type's range
};

// Names of numbers (value types, form kinds, address families); others are given as numbers.
struct NumberName {
  const char* name;
  DWORD value;
};

// A description value, with the platform's typed readers.
class Node : public JsonNode<Json, Node> {
 public:
  using JsonNode::JsonNode;

  std::u16string Text() const { return platform::FromUtf8(Utf8()); }
  std::u16string Text(const Rule& rule) const {
    std::u16string text = Text();
    if (rule.nonEmpty && text.empty()) Fail("expected a non-empty string");
    if (rule.maxChars && text.size() > rule.maxChars)
      Fail("longer than " + std::to_string(rule.maxChars) + " characters");
    if (rule.path && !text.empty() && !platform::IsMachinePath(text))
      Fail("expected a full path (C:\\...)");
    return text;
  }
  ULONGLONG Unsigned(ULONGLONG max, const char* what) const {
    if (!value().is_number_unsigned() || value().get<ULONGLONG>() > max)
      Fail(std::string("expected ") + what);
    return value().get<ULONGLONG>();
  }
  DWORD Dword() const {
    return static_cast<DWORD>(Unsigned(0xFFFFFFFFull, "an unsigned 32-bit number"));
  }
  LONG Long() const {
    const bool fits = value().is_number_unsigned() ? value().get<ULONGLONG>() <= 0x7FFFFFFFull
                                                   : value().is_number_integer() &&
                                                         value().get<LONGLONG>() >= -0x80000000LL &&
                                                         value().get<LONGLONG>() <= 0x7FFFFFFFLL;
    if (!fits) Fail("expected a signed 32-bit number");
    return static_cast<LONG>(value().get<LONGLONG>());
  }
  // One of the names, or a number for a value the table does not name.
  DWORD Named(std::span<const NumberName> names, const char* what) const {
    if (value().is_number()) return Dword();
    const std::string name = Utf8();
    for (const auto& n : names)
      if (name == n.name) return n.value;
    Fail(std::string("unknown ") + what + " \"" + name + "\"");
  }
};

std::string Utf8(std::u16string_view text) {
  return platform::Utf8(text);
}

Json NameOf(DWORD value, std::span<const NumberName> names) {
  for (const auto& n : names)
    if (n.value == value) return n.name;
  return value;
}

// ---- Fields of plain structures, as tables walked both ways ----

// One member of a plain structure under its key, read and shown with the member's type.
template <typename T>
struct Field {
  const char* key;
  void (*load)(const Node& node, T* out);
  Json (*show)(const T& in);
};

// The fields of a structure that is read and shown as an object. Complete objects need every
// key; the others keep their defaults for keys not given.
template <typename T>
struct Object {};

template <typename T>
concept HasFields = requires {
  Object<T>::Fields();
};

template <typename>
inline constexpr bool kIsVector = false;
template <typename T>
inline constexpr bool kIsVector<std::vector<T>> = true;
template <typename>
inline constexpr bool kIsMap = false;
template <typename K, typename V, typename C>
inline constexpr bool kIsMap<std::map<K, V, C>> = true;
template <typename>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

using Translation = std::pair<WORD, WORD>;  // language, code page

template <typename T>
std::vector<std::string> KeysOf(const std::vector<Field<T>>& fields,
                                std::vector<std::string> more = {}) {
  for (const auto& f : fields) more.push_back(f.key);
  return more;
}

template <typename T>
void LoadFields(const Node& node, const std::vector<Field<T>>& fields, T* out) {
  for (const auto& f : fields)
    if (const std::optional<Node> v = node.Field(f.key)) f.load(*v, out);
}

// Empty lists, tables and times are left out: absent reads back as the same default.
template <typename T>
void ShowFields(const std::vector<Field<T>>& fields, const T& in, Json* out) {
  for (const auto& f : fields) {
    Json v = f.show(in);
    if (v.is_null() || ((v.is_array() || v.is_object()) && v.empty())) continue;
    (*out)[f.key] = std::move(v);
  }
}

// Times as ISO-8601 UTC text, "2024-03-14T09:41:27Z", with ".mmm" when there are milliseconds.
bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

WORD DayOfWeek(int y, int m, int d) {  // 0 = Sunday
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) --y;
  return static_cast<WORD>((y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7);
}

SYSTEMTIME ReadTime(const Node& node) {
  if (node.value().is_null()) return {};
  const std::string t = node.Utf8();
  auto number = [&](size_t at, size_t digits) {
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  const bool shape = (t.size() == 20 || (t.size() == 24 && t[19] == '.')) && t[4] == '-' &&
                     t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' && t.back() == 'Z';
  const int year = shape ? number(0, 4) : -1, month = shape ? number(5, 2) : -1;
  const int day = shape ? number(8, 2) : -1, hour = shape ? number(11, 2) : -1;
  const int minute = shape ? number(14, 2) : -1, second = shape ? number(17, 2) : -1;
  const int ms = shape && t.size() == 24 ? number(20, 3) : 0;
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || ms < 0)
    node.Fail("expected a UTC time as YYYY-MM-DDThh:mm:ssZ");
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDayOfWeek = DayOfWeek(year, month, day);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

Json ShowTime(const SYSTEMTIME& st) {
  if (st.wYear == 0) return nullptr;  // never set
  char text[40];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  std::string out = text;
  if (st.wMilliseconds) {
    std::snprintf(text, sizeof(text), ".%03u", st.wMilliseconds);
    out += text;
  }
  return out + "Z";
}

// A translation as the key of its version strings: language and code page in hex, "040904b0".
Translation ReadTranslation(const Node& node) {
  const std::string text = node.Utf8();
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      }))
    node.Fail("expected a language and code page as 8 hexadecimal digits");
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  return {static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF)};
}

std::string TranslationKey(const Translation& t) {
  char text[9];
  std::snprintf(text, sizeof(text), "%04x%04x", t.first, t.second);
  return text;
}

template <typename M>
constexpr ULONGLONG MaxOf() {
  return std::numeric_limits<M>::max();
}

// The largest number a member of type M takes under the rule.
template <typename M>
constexpr ULONGLONG LimitOf(const Rule& rule) {
  return rule.maxNumber && rule.maxNumber < MaxOf<M>() ? rule.maxNumber : MaxOf<M>();
}

// A table key in decimal, for tables keyed by number.
ULONGLONG DecimalKey(const Node& at, const std::string& key, ULONGLONG max) {
  const bool digits =
      !key.empty() && key.size() <= 10 && (key == "0" || key[0] != '0') &&
      std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoull(key) > max)
    at.Fail("expected a decimal number up to " + std::to_string(max) + " as key");
  return std::stoull(key);
}

template <typename M, Rule rule = Rule{}>
M ReadAs(const Node& v);

template <typename K, Rule rule>
K ReadKey(const Node& at, const std::string& key) {
  if constexpr (std::is_same_v<K, std::u16string>) {
    const Json text = key;
    return Node(text, at.path()).Text(rule);
  } else {
    return static_cast<K>(DecimalKey(at, key, LimitOf<K>(rule)));
  }
}

template <typename M, Rule rule>
M ReadAs(const Node& v) {
  if constexpr (std::is_same_v<M, std::u16string>) {
    return v.Text(rule);
  } else if constexpr (std::is_same_v<M, bool>) {
    return v.Bool();
  } else if constexpr (std::is_same_v<M, LONG>) {
    return v.Long();
  } else if constexpr (std::is_same_v<M, DWORD> || std::is_same_v<M, WORD> ||
                       std::is_same_v<M, BYTE>) {
    constexpr ULONGLONG max = LimitOf<M>(rule);
    const std::string what = max == MaxOf<M>()
                                 ? "an unsigned " + std::to_string(sizeof(M) * 8) + "-bit number"
                                 : "an unsigned number up to " + std::to_string(max);
    return static_cast<M>(v.Unsigned(max, what.c_str()));
  } else if constexpr (std::is_same_v<M, SYSTEMTIME>) {
    return ReadTime(v);
  } else if constexpr (std::is_same_v<M, Translation>) {
    return ReadTranslation(v);
  } else if constexpr (kIsOptional<M>) {
    return ReadAs<typename M::value_type, rule>(v);
  } else if constexpr (kIsVector<M>) {
    M out;
    for (size_t i = 0; i < v.Array().size(); ++i)
      out.push_back(ReadAs<typename M::value_type, rule>(v.Item(i)));
    return out;
  } else if constexpr (kIsMap<M>) {
    if (!v.value().is_object()) v.Fail("expected an object");
    M out;
    for (const auto& [key, item] : v.value().items()) {
      const Node child = v.Child(key);
      auto k = ReadKey<typename M::key_type, rule>(child, key);
      if (!out.emplace(std::move(k), ReadAs<typename M::mapped_type, rule>(child)).second)
        child.Fail("given twice");
    }
    return out;
  } else if constexpr (HasFields<M>) {
    M out{};
    v.ExpectObject(KeysOf(Object<M>::Fields()));
    for (const auto& f : Object<M>::Fields())
      if (Object<M>::kComplete)
        f.load(v.Required(f.key), &out);
      else if (const auto field = v.Field(f.key))
        f.load(*field, &out);
    return out;
  } else {
    static_assert(sizeof(M) == 0, "no JSON form for this member type");
  }
}

template <typename M>
Json ShowAs(const M& value) {
  if constexpr (std::is_same_v<M, std::u16string>) {
    return Utf8(value);
  } else if constexpr (std::is_same_v<M, SYSTEMTIME>) {
    return ShowTime(value);
  } else if constexpr (std::is_same_v<M, Translation>) {
    return TranslationKey(value);
  } else if constexpr (kIsOptional<M>) {
    return value ? ShowAs(*value) : Json();
  } else if constexpr (kIsVector<M>) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(ShowAs(item));
    return out;
  } else if constexpr (kIsMap<M>) {
    Json out = Json::object();
    for (const auto& [key, item] : value) {
      if constexpr (std::is_same_v<typename M::key_type, std::u16string>)
        out[Utf8(key)] = ShowAs(item);
      else
        out[std::to_string(key)] = ShowAs(item);
    }
    return out;
  } else if constexpr (HasFields<M>) {
    Json out = Json::object();
    ShowFields(Object<M>::Fields(), value, &out);
    return out;
  } else {
    return value;
  }
}

template <typename>
struct MemberOf;
template <typename T, typename M>
struct MemberOf<M T::*> {
  using Class = T;
  using Type = M;
};

template <auto member, Rule rule = Rule{}>
Field<typename MemberOf<decltype(member)>::Class> F(const char* key) {
  using T = typename MemberOf<decltype(member)>::Class;
  using M = typename MemberOf<decltype(member)>::Type;
  return {key, [](const Node& node, T* out) { out->*member = ReadAs<M, rule>(node); },
          [](const T& in) { return ShowAs<M>(in.*member); }};
}

// Limits the platform's calls have.
constexpr Rule kFormName{.maxChars = CCHFORMNAME - 1};
constexpr Rule kCapabilityName{.maxChars = kCapabilityNameChars};
constexpr Rule kDriverFile{.maxChars = MAX_PATH - 1, .path = true};
constexpr Rule kDependentFile{.maxChars = MAX_PATH - 1, .path = true, .nonEmpty = true};
constexpr Rule kVersionText{.maxChars = 0xFFFE};  // counted with the terminator in 16 bits
constexpr Rule kStringTable{.maxChars = 0xFFFF, .maxNumber = 0xFFFF};

template <>
struct Object<SIZEL> {
  static constexpr bool kComplete = true;
  static const std::vector<Field<SIZEL>>& Fields() {
    static const std::vector<Field<SIZEL>> fields = {F<&SIZEL::cx>("width"),
                                                     F<&SIZEL::cy>("height")};
    return fields;
  }
};

template <>
struct Object<RECTL> {
  static constexpr bool kComplete = true;
  static const std::vector<Field<RECTL>>& Fields() {
    static const std::vector<Field<RECTL>> fields = {F<&RECTL::left>("left"), F<&RECTL::top>("top"),
                                                     F<&RECTL::right>("right"),
                                                     F<&RECTL::bottom>("bottom")};
    return fields;
  }
};

constexpr NumberName kFormKinds[] = {
    {"user", FORM_USER}, {"builtin", FORM_BUILTIN}, {"printer", FORM_PRINTER}};

template <>
struct Object<sim::FormConfig> {
  using T = sim::FormConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {
        F<&T::name, kFormName>("name"),
        {"kind", [](const Node& n, T* out) { out->flags = n.Named(kFormKinds, "form kind"); },
         [](const T& in) { return NameOf(in.flags, kFormKinds); }},
        F<&T::size>("size"),
        F<&T::imageableArea>("imageableArea"),
    };
    return fields;
  }
};

template <>
struct Object<sim::PortConfig> {
  using T = sim::PortConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {F<&T::name>("name"), F<&T::monitor>("monitor"),
                                                 F<&T::description>("description"),
                                                 F<&T::type>("type")};
    return fields;
  }
};

template <>
struct Object<sim::DriverConfig> {
  using T = sim::DriverConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {
        F<&T::version>("version"),
        F<&T::environment>("environment"),
        F<&T::driverPath, kDriverFile>("driverPath"),
        F<&T::dataFile, kDriverFile>("dataFile"),
        F<&T::configFile, kDriverFile>("configFile"),
        F<&T::helpFile, kDriverFile>("helpFile"),
        F<&T::dependentFiles, kDependentFile>("dependentFiles"),
        F<&T::monitor>("monitor"),
        F<&T::defaultDatatype>("defaultDatatype"),
    };
    return fields;
  }
};

template <>
struct Object<sim::JobConfig> {
  using T = sim::JobConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {
        F<&T::machineName>("machine"),
        F<&T::userName>("user"),
        F<&T::document>("document"),
        F<&T::notifyName>("notifyName"),
        F<&T::datatype>("datatype"),
        F<&T::printProcessor>("printProcessor"),
        F<&T::parameters>("parameters"),
        F<&T::statusText>("statusText"),
        F<&T::status>("status"),
        F<&T::priority>("priority"),
        F<&T::position>("position"),
        F<&T::totalPages>("totalPages"),
        F<&T::size>("size"),
        F<&T::submitted>("submitted"),
        F<&T::time>("time"),
        F<&T::pagesPrinted>("pagesPrinted"),
    };
    return fields;
  }
};

template <>
struct Object<sim::DeviceCapsConfig> {
  using T = sim::DeviceCapsConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {
        F<&T::papers>("papers"),
        F<&T::paperNames, kCapabilityName>("paperNames"),
        F<&T::mediaTypes>("mediaTypes"),
        F<&T::mediaTypeNames, kCapabilityName>("mediaTypeNames"),
    };
    return fields;
  }
};

// Versions as dotted text, "1.0.34.0": the high and low words of the two halves.
std::pair<DWORD, DWORD> ReadDottedVersion(const Node& node) {
  const std::string text = node.Utf8();
  DWORD parts[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && (at >= text.size() || text[at++] != '.')) node.Fail("expected a version a.b.c.d");
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
      parts[i] = parts[i] * 10 + (text[at++] - '0');
    if (at == start || parts[i] > 0xFFFF) node.Fail("expected a version a.b.c.d");
  }
  if (at != text.size()) node.Fail("expected a version a.b.c.d");
  return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

template <DWORD sim::VersionFacts::*ms, DWORD sim::VersionFacts::*ls>
Field<sim::VersionFacts> DottedVersion(const char* key) {
  return {key,
          [](const Node& node, sim::VersionFacts* out) {
            std::tie(out->*ms, out->*ls) = ReadDottedVersion(node);
          },
          [](const sim::VersionFacts& in) -> Json {
            return std::to_string(in.*ms >> 16) + "." + std::to_string(in.*ms & 0xFFFF) + "." +
                   std::to_string(in.*ls >> 16) + "." + std::to_string(in.*ls & 0xFFFF);
          }};
}

template <>
struct Object<sim::VersionFacts> {
  using T = sim::VersionFacts;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {
        DottedVersion<&T::fileVersionMS, &T::fileVersionLS>("fileVersion"),
        DottedVersion<&T::productVersionMS, &T::productVersionLS>("productVersion"),
        F<&T::translations>("translations"),
        F<&T::strings, kVersionText>("strings"),
    };
    return fields;
  }
};

template <>
struct Object<sim::FileResources> {
  using T = sim::FileResources;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {F<&T::version>("version"),
                                                 F<&T::strings, kStringTable>("stringTables")};
    return fields;
  }
};

const std::vector<Field<sim::PrinterConfig>>& QueueFields() {
  using P = sim::PrinterConfig;
  static const std::vector<Field<P>> fields = {
      F<&P::name>("name"),
      F<&P::serverName>("server"),
      F<&P::shareName>("share"),
      F<&P::portName>("port"),
      F<&P::driverName>("driver"),
      F<&P::comment>("comment"),
      F<&P::location>("location"),
      F<&P::printProcessor>("printProcessor"),
      F<&P::datatype>("datatype"),
      F<&P::parameters>("parameters"),
      F<&P::attributes>("attributes"),
      F<&P::userMayAdminister>("userMayAdminister"),
      F<&P::dataWriteNeedsAdmin>("dataWriteNeedsAdmin"),
  };
  return fields;
}

const std::vector<Field<sim::Account>>& AccountFields() {
  using A = sim::Account;
  static const std::vector<Field<A>> fields = {F<&A::name>("name"), F<&A::domain>("domain"),
                                               F<&A::sid>("sid")};
  return fields;
}

const std::vector<Field<sim::LocaleState>>& LocaleFields() {
  using L = sim::LocaleState;
  static const std::vector<Field<L>> fields = {F<&L::uiLanguage>("uiLanguage"),
                                               F<&L::userLocale>("userLocale"),
                                               F<&L::systemLocale>("systemLocale")};
  return fields;
}

const std::vector<Field<sim::UserAccount>>& UserFields() {
  using U = sim::UserAccount;
  static const std::vector<Field<U>> fields = {
      F<&U::tokenOpens>("tokenOpens"),
      F<&U::userSidResolves>("userSidResolves"),
  };
  return fields;
}

const std::vector<Field<sim::PlatformVersion>>& VersionFields() {
  using V = sim::PlatformVersion;
  static const std::vector<Field<V>> fields = {F<&V::major>("major"), F<&V::minor>("minor"),
                                               F<&V::build>("build"),
                                               F<&V::productType>("productType")};
  return fields;
}

// ---- Typed values (registry and printer data) ----

constexpr NumberName kTypes[] = {
    {"REG_NONE", REG_NONE},
    {"REG_SZ", REG_SZ},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY},
    {"REG_DWORD", REG_DWORD},
    {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
    // Policy values of management tools.
    {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
};

std::string HexOf(const std::vector<BYTE>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (BYTE b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

std::vector<BYTE> BytesOfHex(const Node& node) {
  const std::string hex = node.Utf8();
  auto nibble = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    node.Fail("expected hexadecimal digits");
  };
  if (hex.size() % 2) node.Fail("expected an even number of hexadecimal digits");
  std::vector<BYTE> bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  return bytes;
}

// The strings of a text value's bytes, split at terminators up to an empty one. Only used when
// encoding them again gives the same bytes.
std::vector<std::u16string> StringsOf(const std::vector<BYTE>& bytes) {
  std::u16string all(bytes.size() / 2, u'\0');
  std::memcpy(all.data(), bytes.data(), all.size() * 2);
  std::vector<std::u16string> items;
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = std::min(all.find(u'\0', start), all.size());
    if (end == start) break;
    items.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// "type" with "data" in the type's natural form, or "hex" with the raw bytes.
sim::RegistryValue LoadValue(const Node& node) {
  sim::RegistryValue value;
  // A type the table does not name is given as its number.
  value.type = node.Required("type").Named(kTypes, "value type");
  const std::optional<Node> hex = node.Field("hex");
  const std::optional<Node> data = node.Field("data");
  if (hex && data) node.Fail("give either \"data\" or \"hex\", not both");
  if (hex) {
    value.data = BytesOfHex(*hex);
    return value;
  }
  if (!data) node.Fail("missing key \"data\"");
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      value.data = sim::SzBytes(data->Text());
      break;
    case REG_MULTI_SZ: {
      std::vector<std::u16string> items;
      for (size_t i = 0; i < data->Array().size(); ++i) items.push_back(data->Item(i).Text());
      value.data = sim::MultiSzBytes(items);
      break;
    }
    case REG_DWORD:
      value.data = sim::DwordBytes(data->Dword());
      break;
    case REG_DWORD_BIG_ENDIAN: {
      const DWORD d = data->Dword();
      value.data = {static_cast<BYTE>(d >> 24), static_cast<BYTE>(d >> 16),
                    static_cast<BYTE>(d >> 8), static_cast<BYTE>(d)};
      break;
    }
    case REG_QWORD: {
      const ULONGLONG q = data->Unsigned(~0ull, "an unsigned 64-bit number");
      value.data.resize(8);
      std::memcpy(value.data.data(), &q, 8);
      break;
    }
    default:
      value.data = BytesOfHex(*data);
  }
  return value;
}

void ShowValue(const sim::RegistryValue& value, Json* out) {
  (*out)["type"] = NameOf(value.type, kTypes);
  if ((*out)["type"].is_number()) {
    (*out)["hex"] = HexOf(value.data);
    return;
  }
  const bool isText = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
  if (isText) {
    const auto items = StringsOf(value.data);
    const std::u16string text = items.empty() ? std::u16string() : items[0];
    if (sim::SzBytes(text) == value.data) {
      (*out)["data"] = Utf8(text);
      return;
    }
  } else if (value.type == REG_MULTI_SZ) {
    const auto items = StringsOf(value.data);
    if (sim::MultiSzBytes(items) == value.data) {
      Json list = Json::array();
      for (const auto& item : items) list.push_back(Utf8(item));
      (*out)["data"] = list;
      return;
    }
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, value.data.data(), 4);
    (*out)["data"] = d;
    return;
  } else if (value.type == REG_DWORD_BIG_ENDIAN && value.data.size() == 4) {
    const auto& b = value.data;
    (*out)["data"] = (DWORD{b[0]} << 24) | (DWORD{b[1]} << 16) | (DWORD{b[2]} << 8) | DWORD{b[3]};
    return;
  } else if (value.type == REG_QWORD && value.data.size() == 8) {
    ULONGLONG q;
    std::memcpy(&q, value.data.data(), 8);
    (*out)["data"] = q;
    return;
  } else if (value.type == REG_BINARY || value.type == REG_NONE) {
    (*out)["data"] = HexOf(value.data);
    return;
  }
  (*out)["hex"] = HexOf(value.data);
}

// Every key and value below root, parents first: key-only entries for empty keys.
void WalkKeys(
    const sim::KeyPtr& key, const std::u16string& path,
    const std::function<void(const std::u16string& path, const sim::RegistryKey& key,
                             const std::u16string* name, const sim::RegistryValue* value)>& visit) {
  if (!path.empty() && key->values.empty() && key->subkeys.empty())
    visit(path, *key, nullptr, nullptr);
  for (const auto& [name, value] : key->values) visit(path, *key, &name, &value);
  for (const auto& [name, child] : key->subkeys)
    WalkKeys(child, path.empty() ? child->name : path + u"\\" + child->name, visit);
}

// ---- Sections ----

struct Hive {
  const char* name;
  HKEY root;
};
const Hive kHives[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
};

// Facts the spooler keeps for the queue beside its configuration: the installed driver (by
// the queue's driver name), its jobs and what the driver reports about the device.
struct QueuePart {
  const char* key;
  void (*load)(const Node& node, const sim::PrinterConfig& queue);
  Json (*show)(const sim::PrinterConfig& queue);  // null: not there
};

template <typename M, auto member>
Json ShowEntry(const std::u16string& name) {
  const auto& table = sim::machine().Spooler().*member;
  auto it = table.find(name);
  return it == table.end() ? Json() : ShowAs<M>(it->second);
}

const QueuePart kQueueParts[] = {
    {"installedDriver",
     [](const Node& node, const sim::PrinterConfig& q) {
       sim::machine().Spooler().drivers[q.driverName] = ReadAs<sim::DriverConfig>(node);
     },
     [](const sim::PrinterConfig& q) {
       return ShowEntry<sim::DriverConfig, &sim::SpoolerState::drivers>(q.driverName);
     }},
    {"jobs",
     [](const Node& node, const sim::PrinterConfig& q) {
       sim::machine().Spooler().jobs[q.name] = ReadAs<std::map<DWORD, sim::JobConfig>>(node);
     },
     [](const sim::PrinterConfig& q) {
       return ShowEntry<std::map<DWORD, sim::JobConfig>, &sim::SpoolerState::jobs>(q.name);
     }},
    {"deviceCapabilities",
     [](const Node& node, const sim::PrinterConfig& q) {
       sim::machine().Spooler().deviceCaps[q.name] = ReadAs<sim::DeviceCapsConfig>(node);
     },
     [](const sim::PrinterConfig& q) {
       return ShowEntry<sim::DeviceCapsConfig, &sim::SpoolerState::deviceCaps>(q.name);
     }},
};

void LoadQueue(const Node& node, MachineSetup*) {
  std::vector<std::string> keys = KeysOf(QueueFields(), {"printerData"});
  for (const auto& part : kQueueParts) keys.push_back(part.key);
  node.ExpectObject(keys);
  sim::PrinterConfig config;
  node.Required("name");
  LoadFields(node, QueueFields(), &config);
  if (config.name.empty()) node.Child("name").Fail("the queue needs a name");
  sim::machine().AddPrinter(config);
  if (const auto data = node.Field("printerData")) {
    for (size_t i = 0; i < data->Array().size(); ++i) {
      const Node entry = data->Item(i);
      entry.ExpectObject({"key", "name", "type", "data", "hex"});
      const sim::RegistryValue v = LoadValue(entry);
      sim::machine().SetPrinterValue(config.name, entry.Required("key").Text(),
                                     entry.Required("name").Text(), v.type, v.data);
    }
  }
  auto guard = sim::machine().lock();
  for (const auto& part : kQueueParts)
    if (const auto v = node.Field(part.key)) part.load(*v, config);
}

Json ShowQueue(const MachineSetup&) {
  const auto names = sim::machine().PrinterNames();
  if (names.empty()) return nullptr;
  auto guard = sim::machine().lock();
  const sim::Printer* printer = sim::machine().FindPrinter(names.front());
  Json queue = Json::object();
  ShowFields(QueueFields(), printer->config, &queue);
  Json data = Json::array();
  WalkKeys(printer->data, u"",
           [&](const std::u16string& path, const sim::RegistryKey&, const std::u16string* name,
               const sim::RegistryValue* value) {
             if (!value) return;
             Json entry = {{"key", Utf8(path)}, {"name", Utf8(*name)}};
             ShowValue(*value, &entry);
             data.push_back(entry);
           });
  queue["printerData"] = data;
  for (const auto& part : kQueueParts)
    if (Json v = part.show(printer->config); !v.is_null()) queue[part.key] = std::move(v);
  return queue;
}

// Tables of the machine read and shown whole (forms, ports, print processors, file
// resources): a section given replaces the fresh machine's table.
template <auto part, auto member>
void LoadTable(const Node& node, MachineSetup*) {
  using M = typename MemberOf<decltype(member)>::Type;
  auto guard = sim::machine().lock();
  (sim::machine().*part)().*member = ReadAs<M>(node);
}

template <auto part, auto member>
Json ShowTable(const MachineSetup&) {
  auto guard = sim::machine().lock();
  return ShowAs((sim::machine().*part)().*member);
}

void LoadUser(const Node& node, MachineSetup*) {
  node.ExpectObject(KeysOf(
      UserFields(), KeysOf(AccountFields(),
                           KeysOf(LocaleFields(), {"countryCode", "groups", "nwUserName",
                                                   "shortDateOverride", "timeZoneBias", "now"}))));
  auto guard = sim::machine().lock();
  sim::UserAccount& account = sim::machine().User().account;
  LoadFields(node, AccountFields(), &account.user);
  LoadFields(node, UserFields(), &account);
  sim::LocaleState& locale = sim::machine().Locale();
  LoadFields(node, LocaleFields(), &locale);
  // The country code belongs to the user's locale.
  if (const auto country = node.Field("countryCode"))
    locale.countryCodes[locale.userLocale] = platform::FromUtf8(std::to_string(country->Dword()));
  if (const auto groups = node.Field("groups")) {
    for (size_t i = 0; i < groups->Array().size(); ++i) {
      const Node entry = groups->Item(i);
      entry.ExpectObject(KeysOf(AccountFields()));
      sim::Account group;
      LoadFields(entry, AccountFields(), &group);
      account.groups.push_back(group);
    }
  }
  // The clock and the user's own date format, shown only when set.
  if (const auto v = node.Field("shortDateOverride"))
    locale.shortDateOverride = ReadAs<std::u16string>(*v);
  if (const auto v = node.Field("timeZoneBias")) locale.timeZoneBias = v->Long();
  if (const auto v = node.Field("now")) locale.now = ReadTime(*v);
  if (const auto nw = node.Field("nwUserName"))
    sim::machine().SetEnvironmentVariable(u"NWUSERNAME", nw->Text());
}

Json ShowUser(const MachineSetup&) {
  auto guard = sim::machine().lock();
  const sim::UserAccount& account = sim::machine().User().account;
  Json user = Json::object();
  ShowFields(AccountFields(), account.user, &user);
  Json groups = Json::array();
  for (const auto& g : account.groups) {
    Json entry = Json::object();
    ShowFields(AccountFields(), g, &entry);
    groups.push_back(entry);
  }
  user["groups"] = groups;
  ShowFields(UserFields(), account, &user);
  const sim::LocaleState& locale = sim::machine().Locale();
  ShowFields(LocaleFields(), locale, &user);
  if (auto it = locale.countryCodes.find(locale.userLocale); it != locale.countryCodes.end())
    user["countryCode"] = std::strtoul(Utf8(it->second).c_str(), nullptr, 10);
  if (!locale.shortDateOverride.empty()) user["shortDateOverride"] = Utf8(locale.shortDateOverride);
  if (locale.timeZoneBias != 0) user["timeZoneBias"] = locale.timeZoneBias;
  if (locale.now.wYear != 0) user["now"] = ShowTime(locale.now);
  if (const auto nw = sim::machine().EnvironmentVariable(u"NWUSERNAME"))
    user["nwUserName"] = Utf8(*nw);
  return user;
}

void LoadProcess(const Node& node, MachineSetup*) {
  node.ExpectObject({"image", "processId", "ansiEncoding", "version", "environment"});
  if (const auto image = node.Field("image")) sim::machine().SetProcessImage(image->Text());
  if (const auto id = node.Field("processId")) sim::machine().SetProcessId(id->Dword());
  if (const auto enc = node.Field("ansiEncoding")) sim::machine().SetAnsiEncoding(enc->Utf8());
  if (const auto version = node.Field("version")) {
    version->ExpectObject(KeysOf(VersionFields()));
    sim::PlatformVersion v;
    LoadFields(*version, VersionFields(), &v);
    sim::machine().SetVersion(v);
  }
  if (const auto env = node.Field("environment")) {
    if (!env->value().is_object()) env->Fail("expected an object");
    for (const auto& [name, value] : env->value().items()) {
      const Node v = env->Child(name);
      if (name.empty() || name.find('=') != std::string::npos) v.Fail("not a variable name");
      if (platform::EqualsIgnoreCase(platform::FromUtf8(name), u"NWUSERNAME"))
        v.Fail("give the NetWare user name as user.nwUserName");
      sim::machine().SetEnvironmentVariable(platform::FromUtf8(name), v.Text());
    }
  }
}

Json ShowProcess(const MachineSetup&) {
  Json process = Json::object();
  process["image"] = Utf8(sim::machine().ProcessImage());
  process["processId"] = sim::machine().ProcessId();
  process["ansiEncoding"] = sim::machine().AnsiEncoding();
  Json version = Json::object();
  ShowFields(VersionFields(), sim::machine().Version(), &version);
  process["version"] = version;
  Json env = Json::object();
  for (const auto& [name, value] : sim::machine().EnvironmentVariables())
    if (!platform::EqualsIgnoreCase(name, u"NWUSERNAME")) env[Utf8(name)] = Utf8(value);
  process["environment"] = env;
  return process;
}

void LoadRegistry(const Node& node, MachineSetup*) {
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"hive", "key", "volatile", "name", "type", "data", "hex"});
    const Node hiveNode = entry.Required("hive");
    const std::string hiveName = hiveNode.Utf8();
    const auto* hive = std::find_if(std::begin(kHives), std::end(kHives),
                                    [&](const Hive& h) { return hiveName == h.name; });
    if (hive == std::end(kHives)) hiveNode.Fail("unknown hive \"" + hiveName + "\"");
    const std::u16string key = entry.Required("key").Text();
    const bool isVolatile = entry.Field("volatile") && entry.Child("volatile").Bool();
    auto guard = sim::machine().lock();
    DWORD error = ERROR_SUCCESS;
    sim::KeyPtr k =
        sim::CreateKey(sim::machine().Hive(hive->root), key, isVolatile, nullptr, &error);
    if (!k) entry.Child("key").Fail("cannot be created (error " + std::to_string(error) + ")");
    if (!entry.Field("type")) {
      if (entry.Field("name") || entry.Field("data") || entry.Field("hex"))
        entry.Fail("a value needs a \"type\"");
      continue;
    }
    k->values[entry.Required("name").Text()] = LoadValue(entry);
  }
}

Json ShowRegistry(const MachineSetup&) {
  Json entries = Json::array();
  auto guard = sim::machine().lock();
  for (const auto& hive : kHives) {
    WalkKeys(sim::machine().Hive(hive.root), u"",
             [&](const std::u16string& path, const sim::RegistryKey& key,
                 const std::u16string* name, const sim::RegistryValue* value) {
               Json entry = {{"hive", hive.name}, {"key", Utf8(path)}};
               if (key.isVolatile) entry["volatile"] = true;
               if (value) {
                 entry["name"] = Utf8(*name);
                 ShowValue(*value, &entry);
               }
               entries.push_back(entry);
             });
  }
  return entries;
}

// Why the machine refused to write a file entry.
std::string FileRefusal(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      return "cannot be written: a part of the path is a file, not a folder";
    case ERROR_ACCESS_DENIED:
      return "cannot be written: a folder or a link is in its place";
    default:
      return "cannot be written (error " + std::to_string(error) + ")";
  }
}

void LoadFiles(const Node& node, MachineSetup*) {
  // Names the host can hold: a part of at most 255 bytes, paths no longer than the platform's.
  constexpr size_t kLongestPart = 255;
  constexpr size_t kLongestPath = MAX_PATH - 1;
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"path", "text", "hex"});
    const Node path = entry.Required("path");
    const std::u16string where = path.Text();
    if (!platform::IsMachinePath(where)) path.Fail("expected an absolute path (C:\\...)");
    if (where.find(u'\0') != std::u16string::npos) path.Fail("holds a NUL character");
    for (size_t start = 3; start <= where.size();) {
      size_t end = where.find_first_of(u"\\/", start);
      if (end == std::u16string::npos) end = where.size();
      if (platform::Utf8(where.substr(start, end - start)).size() > kLongestPart)
        path.Fail("a part of the path is longer than " + std::to_string(kLongestPart) + " bytes");
      start = end + 1;
    }
    if (where.size() > kLongestPath)
      path.Fail("longer than " + std::to_string(kLongestPath) + " characters");
    const auto text = entry.Field("text");
    const auto hex = entry.Field("hex");
    if (!!text == !!hex) entry.Fail("give one of \"text\" or \"hex\"");
    const std::vector<BYTE> bytes = hex ? BytesOfHex(*hex) : std::vector<BYTE>();
    const DWORD error = sim::machine().PutFile(
        where, text ? text->Utf8() : std::string(bytes.begin(), bytes.end()));
    if (error) path.Fail(FileRefusal(error));
  }
}

bool IsUtf8(const std::string& bytes) {
  return platform::Utf8(platform::FromUtf8(bytes)) == bytes;
}

Json ShowFiles(const MachineSetup&) {
  namespace fs = std::filesystem;
  // Windows path, its parts for ordering as the host folder sorts them, content.
  struct Found {
    std::string windows;
    std::vector<std::string> parts;
    std::string content;
  };
  std::vector<Found> found;
  const auto partsOf = [](const std::string& windows) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= windows.size();) {
      size_t end = windows.find('\\', start);
      if (end == std::string::npos) end = windows.size();
      parts.push_back(windows.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  };
  if (sim::machine().HasFilesInMemory()) {
    sim::machine().ForEachFileInMemory([&](const std::u16string& path, const std::string& bytes) {
      const std::string windows = platform::Utf8(path);
      found.push_back({windows, partsOf(windows), bytes});
    });
  } else if (sim::machine().HasFileRoot()) {
    const fs::path root = sim::machine().FileRoot();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
      const fs::path relative = it->path().lexically_relative(root);
      std::string windows;
      for (const auto& part : relative) {
        if (windows.empty())
          windows = std::string(1, static_cast<char>(std::toupper(part.string()[0]))) + ":";
        else
          windows += "\\" + part.string();
      }
      InputFailure failure;
      std::string content =
          ReadInputFile(it->path().string(), kLargestDescription, &failure).value_or(std::string());
      found.push_back({windows, partsOf(windows), std::move(content)});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.parts < b.parts; });
  Json files = Json::array();
  for (const auto& file : found) {
    Json entry = {{"path", file.windows}};
    if (IsUtf8(file.content))
      entry["text"] = file.content;
    else
      entry["hex"] = HexOf(std::vector<BYTE>(file.content.begin(), file.content.end()));
    files.push_back(entry);
  }
  return files;
}

// The name service's table: an address (IPv4 or IPv6 text, or the raw bytes as "hex") under
// an address family, and the host name a reverse lookup gives for it.
constexpr NumberName kFamilies[] = {
    {"AF_INET", AF_INET}, {"AF_NETBIOS", AF_NETBIOS}, {"AF_INET6", AF_INET6}};

std::string AddressBytes(const Node& node) {
  const std::string text = node.Utf8();
  const bool v6 = text.find(':') != std::string::npos;
  BYTE bytes[16];
  if (text.find('\0') != std::string::npos ||
      inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1)
    node.Fail("expected an IPv4 or IPv6 address");
  return std::string(reinterpret_cast<const char*>(bytes), v6 ? 16 : 4);
}

// IPv4 dotted, IPv6 in groups with the first longest run of zero groups as "::".
std::string AddressText(const std::string& bytes) {
  char part[8];
  std::string text;
  if (bytes.size() == 4) {
    for (size_t i = 0; i < 4; ++i) {
      std::snprintf(part, sizeof(part), i ? ".%u" : "%u", static_cast<BYTE>(bytes[i]));
      text += part;
    }
    return text;
  }
  WORD groups[8];
  for (size_t i = 0; i < 8; ++i)
    groups[i] = static_cast<WORD>(static_cast<BYTE>(bytes[2 * i]) << 8 |
                                  static_cast<BYTE>(bytes[2 * i + 1]));
  size_t runAt = 8, runLength = 1;
  for (size_t i = 0; i < 8;) {
    size_t n = 0;
    while (i + n < 8 && groups[i + n] == 0) ++n;
    if (n > runLength) runAt = i, runLength = n;
    i += n ? n : 1;
  }
  for (size_t i = 0; i < 8; ++i) {
    if (i == runAt) {
      text += "::";
      i += runLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    std::snprintf(part, sizeof(part), "%x", groups[i]);
    text += part;
  }
  return text;
}

void LoadHostNames(const Node& node, MachineSetup*) {
  auto guard = sim::machine().lock();
  auto& hosts = sim::machine().Network().hosts;
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"family", "address", "hex", "name"});
    const int family =
        static_cast<int>(entry.Required("family").Named(kFamilies, "address family"));
    const auto address = entry.Field("address");
    const auto hex = entry.Field("hex");
    if (!!address == !!hex) entry.Fail("give one of \"address\" or \"hex\"");
    const std::vector<BYTE> raw = hex ? BytesOfHex(*hex) : std::vector<BYTE>();
    std::string bytes = address ? AddressBytes(*address) : std::string(raw.begin(), raw.end());
    if (!hosts.emplace(std::pair(family, std::move(bytes)), entry.Required("name").Utf8()).second)
      entry.Fail("this address is given twice");
  }
}

Json ShowHostNames(const MachineSetup&) {
  auto guard = sim::machine().lock();
  Json entries = Json::array();
  for (const auto& [key, name] : sim::machine().Network().hosts) {
    const auto& [family, bytes] = key;
    Json entry = {{"family", NameOf(static_cast<DWORD>(family), kFamilies)}};
    if (bytes.size() == 4 || bytes.size() == 16)
      entry["address"] = AddressText(bytes);
    else
      entry["hex"] = HexOf(std::vector<BYTE>(bytes.begin(), bytes.end()));
    entry["name"] = name;
    entries.push_back(entry);
  }
  return entries;
}

void LoadFeatures(const Node& node, MachineSetup* setup) {
  if (!node.value().is_object()) node.Fail("expected an object");
  for (const auto& [feature, option] : node.value().items())
    setup->features[feature] = node.Child(feature).Utf8();
}

Json ShowFeatures(const MachineSetup& setup) {
  Json features = Json::object();
  for (const auto& [feature, option] : setup.features) features[feature] = option;
  return features;
}

void LoadOutside(const Node& node, MachineSetup*) {
  LoadOutsideSection(node.value(), [&](const std::string& key, const std::string& why) {
    if (key.empty()) node.Fail(why);
    node.Child(key).Fail(why);
  });
}

Json ShowOutside(const MachineSetup&) {
  Json v = ShowOutsideSection();
  return v.empty() ? Json() : v;
}

void LoadDirectory(const Node& node, MachineSetup*) {
  LoadDirectorySection(node.value(),
                       [&](const std::vector<std::string>& keys, const std::string& why) {
                         std::optional<Node> at(node);
                         for (const auto& key : keys) at.emplace(at->Child(key));
                         at->Fail(why);
                       });
}

Json ShowDirectory(const MachineSetup&) {
  return ShowDirectorySection();
}

// The sections of a description, in the order they are loaded and shown. A new fact of the
// machine is one more row.
struct Section {
  const char* key;
  void (*load)(const Node& node, MachineSetup* setup);
  Json (*show)(const MachineSetup& setup);  // null: left out
};

using sim::Machine;
using sim::ModuleResources;
using sim::SpoolerState;

const Section kSections[] = {
    {"queue", LoadQueue, ShowQueue},
    {"forms", LoadTable<&Machine::Spooler, &SpoolerState::forms>,
     ShowTable<&Machine::Spooler, &SpoolerState::forms>},
    {"ports", LoadTable<&Machine::Spooler, &SpoolerState::ports>,
     ShowTable<&Machine::Spooler, &SpoolerState::ports>},
    {"printProcessors", LoadTable<&Machine::Spooler, &SpoolerState::datatypes>,
     ShowTable<&Machine::Spooler, &SpoolerState::datatypes>},
    {"user", LoadUser, ShowUser},
    {"process", LoadProcess, ShowProcess},
    {"registry", LoadRegistry, ShowRegistry},
    {"files", LoadFiles, ShowFiles},
    {"resources", LoadTable<&Machine::Resources, &ModuleResources::files>,
     ShowTable<&Machine::Resources, &ModuleResources::files>},
    {"hostNames", LoadHostNames, ShowHostNames},
    {"features", LoadFeatures, ShowFeatures},
    {"outside", LoadOutside, ShowOutside},
    {"directory", LoadDirectory, ShowDirectory},
};

}  // namespace

std::string_view DefaultMachineDescription() {
  return kDefaultMachineDescription;
}

bool LoadMachineDescription(std::string_view text, MachineSetup* setup, std::string* error) {
  *setup = MachineSetup{};
  sim::machine().Reset();
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    *error = std::string("$: not valid JSON: ") + e.what();
    return false;
  }
  try {
    const Node root(doc, "$");
    std::vector<std::string> keys;
    for (const auto& s : kSections) keys.push_back(s.key);
    root.ExpectObject(keys);
    for (const auto& s : kSections)
      if (const auto node = root.Field(s.key)) s.load(*node, setup);
  } catch (const JsonPathError& e) {
    *error = e.what();
    sim::machine().Reset();
    *setup = MachineSetup{};
    return false;
  }
  return true;
}

bool LoadMachineDescriptionFile(const std::string& path, MachineSetup* setup, std::string* error) {
  if (path.empty()) return LoadMachineDescription(DefaultMachineDescription(), setup, error);
  const auto text = ReadDescriptionFile(path, kLargestDescription, error);
  if (!text) return false;
  if (!LoadMachineDescription(*text, setup, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

nlohmann::ordered_json DescribeMachine(const MachineSetup& setup) {
  Json out = Json::object();
  for (const auto& s : kSections)
    if (Json v = s.show(setup); !v.is_null()) out[s.key] = std::move(v);
  return out;
}

}  // namespace host
