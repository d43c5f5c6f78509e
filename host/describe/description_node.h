// A machine description's values: a JSON node with the platform's typed readers and the
// bounds the platform puts on them.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/describe/json_node.h"
#include "platform/device_capabilities.h"
#include "platform/devmode_public.h"
#include "platform/files.h"
#include "platform/print_forms.h"
#include "platform/sim/machine.h"
#include "platform/sockets.h"
#include "platform/text_codec.h"

namespace host::description {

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

inline std::string Utf8(std::u16string_view text) {
  return platform::Utf8(text);
}

inline Json NameOf(DWORD value, std::span<const NumberName> names) {
  for (const auto& n : names)
    if (n.value == value) return n.name;
  return value;
}

}  // namespace host::description
