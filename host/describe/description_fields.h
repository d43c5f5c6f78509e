// Members of the machine's plain structures as tables of fields, read from and shown as JSON
// by one pair of templates that walks them both ways.
#pragma once

#include "host/describe/description_node.h"

namespace host::description {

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
SYSTEMTIME ReadTime(const Node& node);
Json ShowTime(const SYSTEMTIME& st);

// A translation as the key of its version strings: language and code page in hex, "040904b0".
Translation ReadTranslation(const Node& node);
std::string TranslationKey(const Translation& t);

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
ULONGLONG DecimalKey(const Node& at, const std::string& key, ULONGLONG max);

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

}  // namespace host::description
