/*
 * Converts registry values between their stored bytes and the description's JSON. LoadValue reads
 * "type" with either raw "hex" or "data" in the type's natural form and encodes the natural form
 * to bytes. ShowValue goes the other way and writes natural "data" only when encoding it again
 * reproduces the stored bytes exactly, otherwise "hex", so a value shown and loaded back keeps its
 * bytes. WalkKeys flattens a key tree into per-value and per-empty-key visits for the section
 * writers.
 */
#include "host/describe/description_values.h"

namespace host::description {

namespace {

// Used in both directions. A type not listed is written as its number, and its bytes are written
// as "hex".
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

// The strings of a text value's bytes, split at terminators up to an empty one. Only used when
// encoding them again gives the same bytes.
std::vector<std::u16string> StringsOf(const std::vector<BYTE>& bytes) {
  // An odd trailing byte is dropped here. Such a value then fails the re-encoding check in
  // ShowValue and is shown as "hex".
  std::u16string all(bytes.size() / 2, u'\0');
  std::memcpy(all.data(), bytes.data(), all.size() * 2);
  std::vector<std::u16string> items;
  size_t start = 0;
  while (start < all.size()) {
    // When no terminator follows, find gives npos, and the last string runs to the end of the
    // buffer.
    const size_t end = std::min(all.find(u'\0', start), all.size());
    // An empty string ends the list as it does in a multi-string, so bytes after a double
    // terminator are not taken.
    if (end == start) break;
    items.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

// Lowercase, two digits per byte: {0x0A, 0xFF} gives "0aff", and an empty vector gives "".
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
  // Accepts either case, so "0AFF" and "0aff" read the same.
  auto nibble = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    node.Fail("expected hexadecimal digits");
  };
  // Checked before the loop so that hex[i + 1] always exists.
  if (hex.size() % 2) node.Fail("expected an even number of hexadecimal digits");
  std::vector<BYTE> bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  return bytes;
}

// "type" with "data" in the type's natural form, or "hex" with the raw bytes.
sim::RegistryValue LoadValue(const Node& node) {
  sim::RegistryValue value;
  // A type the table does not name is given as its number.
  value.type = node.Required("type").Named(kTypes, "value type");
  const std::optional<Node> hex = node.Field("hex");
  const std::optional<Node> data = node.Field("data");
  if (hex && data) node.Fail("give either \"data\" or \"hex\", not both");
  // Raw bytes are stored as given for any type, with no check that they fit that type.
  if (hex) {
    value.data = BytesOfHex(*hex);
    return value;
  }
  if (!data) node.Fail("missing key \"data\"");
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // Text types take one string, whose bytes come from sim::SzBytes.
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
    // Stored most significant byte first: 0x12345678 becomes bytes 12 34 56 78.
    case REG_DWORD_BIG_ENDIAN: {
      const DWORD d = data->Dword();
      value.data = {static_cast<BYTE>(d >> 24), static_cast<BYTE>(d >> 16),
                    static_cast<BYTE>(d >> 8), static_cast<BYTE>(d)};
      break;
    }
    case REG_QWORD: {
      // Accepts the full 64-bit range, and the bytes are copied in host order.
      const ULONGLONG q = data->Unsigned(~0ull, "an unsigned 64-bit number");
      value.data.resize(8);
      std::memcpy(value.data.data(), &q, 8);
      break;
    }
    // REG_BINARY, REG_NONE and numbered types take their bytes as hex text under "data".
    default:
      value.data = BytesOfHex(*data);
  }
  return value;
}

void ShowValue(const sim::RegistryValue& value, Json* out) {
  (*out)["type"] = NameOf(value.type, kTypes);
  // An unnamed type came back from NameOf as a number, so its bytes are shown as "hex".
  if ((*out)["type"].is_number()) {
    (*out)["hex"] = HexOf(value.data);
    return;
  }
  const bool isText = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
  if (isText) {
    const auto items = StringsOf(value.data);
    const std::u16string text = items.empty() ? std::u16string() : items[0];
    // If the first string does not re-encode to exactly the stored bytes, control falls through to
    // "hex" below.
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
  // The root, with its empty path, is never visited on its own. An empty key below it gets one
  // visit with null name and value so it survives a round trip.
  if (!path.empty() && key->values.empty() && key->subkeys.empty())
    visit(path, *key, nullptr, nullptr);
  // A key's values are visited before its subkeys, so parents come before children.
  for (const auto& [name, value] : key->values) visit(path, *key, &name, &value);
  for (const auto& [name, child] : key->subkeys)
    WalkKeys(child, path.empty() ? child->name : path + u"\\" + child->name, visit);
}

}  // namespace host::description
