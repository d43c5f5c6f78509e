/*
 * Loads a JSON machine description into the simulated machine and the MachineSetup, and shows the
 * current machine back as JSON of the same shape. The kSections table drives both ways: loading
 * validates the top-level keys and then calls each section's loader in table order, and describing
 * calls each section's shower in that same order. Readers walk the JSON through Node, which
 * carries a "$.a.b[2]" style path and throws DescriptionError on any mismatch. Per-member tables
 * (Field) let plain structures be read and shown from one list, and typed registry values
 * round-trip through "data" or raw "hex". The machine is reset before a load and again after a
 * failed one.
 */
#include "host/machine_description.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/default_machine.h"
#include "platform/files.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// The only exception the loading try block catches. Its message always begins with the path of the
// offending value.
struct DescriptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A JSON value with the path that leads to it, for error messages.
class Node {
 public:
  // Holds a reference into the parsed document, so a Node must not outlive it. Callers reach Child
  // only for keys the object is known to hold.
  Node(const Json& value, std::string path) : value_(value), path_(std::move(path)) {}
  const Json& value() const { return value_; }

  // Throws, so code after a Fail call never runs. For example, a number given for the queue's name
  // yields "$.queue.name: expected a string".
  [[noreturn]] void Fail(const std::string& message) const {
    throw DescriptionError(path_ + ": " + message);
  }

  // An object whose keys are all among allowed.
  void ExpectObject(const std::vector<std::string>& allowed) const {
    // An unknown key fails at its own path, e.g. "$.queue.colour: unknown key", and the check
    // happens before any of the object is used.
    if (!value_.is_object()) Fail("expected an object");
    for (const auto& [key, v] : value_.items())
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        Child(key).Fail("unknown key");
  }
  const Json::array_t& Array() const {
    if (!value_.is_array()) Fail("expected an array");
    return value_.get_ref<const Json::array_t&>();
  }
  // Absent keys give nullopt, which is how every optional key is skipped.
  std::optional<Node> Field(const std::string& key) const {
    if (!value_.contains(key)) return std::nullopt;
    return Child(key);
  }
  Node Required(const std::string& key) const {
    if (!value_.contains(key)) Fail("missing key \"" + key + "\"");
    return Child(key);
  }
  Node Item(size_t i) const { return Node(value_[i], path_ + "[" + std::to_string(i) + "]"); }
  Node Child(const std::string& key) const { return Node(value_[key], path_ + "." + key); }

  std::string Utf8() const {
    if (!value_.is_string()) Fail("expected a string");
    return value_.get<std::string>();
  }
  std::u16string Text() const { return platform::FromUtf8(Utf8()); }
  bool Bool() const {
    if (!value_.is_boolean()) Fail("expected true or false");
    return value_.get<bool>();
  }
  // is_number_unsigned rejects negative and fractional numbers outright. A value of 70000 against
  // max 0xFFFF fails with "expected an unsigned 16-bit number".
  ULONGLONG Unsigned(ULONGLONG max, const char* what) const {
    if (!value_.is_number_unsigned() || value_.get<ULONGLONG>() > max)
      Fail(std::string("expected ") + what);
    return value_.get<ULONGLONG>();
  }
  DWORD Dword() const {
    return static_cast<DWORD>(Unsigned(0xFFFFFFFFull, "an unsigned 32-bit number"));
  }

 private:
  const Json& value_;
  std::string path_;
};

std::string Utf8(std::u16string_view text) {
  return platform::Utf8(text);
}

// ---- Fields of plain structures, as tables walked both ways ----

template <typename M>
M ReadAs(const Node& v) {
  // Picks the reader from the member's type. Every type not named falls to the last branch and is
  // read as an 8-bit number.
  if constexpr (std::is_same_v<M, std::u16string>)
    return v.Text();
  else if constexpr (std::is_same_v<M, bool>)
    return v.Bool();
  else if constexpr (std::is_same_v<M, DWORD>)
    return v.Dword();
  else if constexpr (std::is_same_v<M, WORD>)
    return static_cast<WORD>(v.Unsigned(0xFFFF, "an unsigned 16-bit number"));
  else
    return static_cast<BYTE>(v.Unsigned(0xFF, "an unsigned 8-bit number"));
}

template <typename M>
Json ShowAs(const M& value) {
  // Strings are converted to UTF-8; other members become JSON booleans or numbers as they stand.
  if constexpr (std::is_same_v<M, std::u16string>)
    return Utf8(value);
  else
    return value;
}

// One member of a plain structure under its key, read and shown with the member's type.
template <typename T>
struct Field {
  const char* key;
  // Captureless function pointers, so every table row for a structure has the same type whatever
  // its member's type.
  void (*load)(const Node& node, T* out);
  Json (*show)(const T& in);
};

template <typename>
struct MemberOf;
// Splits a pointer-to-member type such as `std::u16string PrinterConfig::*` into its class and
// member type.
template <typename T, typename M>
struct MemberOf<M T::*> {
  using Class = T;
  using Type = M;
};

// Because the member is a template argument, the lambdas need no capture and convert to the
// Field's function pointers. For example, F<&P::name>("name") reads and shows PrinterConfig::name
// under "name".
template <auto member>
Field<typename MemberOf<decltype(member)>::Class> F(const char* key) {
  using T = typename MemberOf<decltype(member)>::Class;
  using M = typename MemberOf<decltype(member)>::Type;
  return {key, [](const Node& node, T* out) { out->*member = ReadAs<M>(node); },
          [](const T& in) { return ShowAs<M>(in.*member); }};
}

// Appends the table's keys to `more`, building the full allowed-key list that ExpectObject checks.
template <typename T>
std::vector<std::string> KeysOf(const std::vector<Field<T>>& fields,
                                std::vector<std::string> more = {}) {
  for (const auto& f : fields) more.push_back(f.key);
  return more;
}

// Keys that are absent leave the member as it was, so a new structure keeps its defaults.
template <typename T>
void LoadFields(const Node& node, const std::vector<Field<T>>& fields, T* out) {
  for (const auto& f : fields)
    if (const std::optional<Node> v = node.Field(f.key)) f.load(*v, out);
}

// Writes every field, so a shown structure lists all its keys even when they were never loaded.
template <typename T>
void ShowFields(const std::vector<Field<T>>& fields, const T& in, Json* out) {
  for (const auto& f : fields) (*out)[f.key] = f.show(in);
}

const std::vector<Field<sim::PrinterConfig>>& QueueFields() {
  using P = sim::PrinterConfig;
  // Built once on first use and shared by load and show, so a row added here is both accepted and
  // shown.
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

const std::vector<Field<sim::UserAccount>>& UserFields() {
  using U = sim::UserAccount;
  static const std::vector<Field<U>> fields = {
      F<&U::countryCode>("countryCode"),
      F<&U::uiLanguage>("uiLanguage"),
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

struct TypeName {
  const char* name;
  DWORD type;
};
// Type names accepted and shown. Any other type is read and shown as its number, with its bytes in
// "hex".
constexpr TypeName kTypes[] = {
    {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
};

// Two lowercase digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff".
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
    // Fail never returns, so the lambda needs no return value after it.
    node.Fail("expected hexadecimal digits");
  };
  // Rejecting an odd length first keeps hex[i + 1] inside the string. Either case is accepted, so
  // "0A" and "0a" both give the byte 10.
  if (hex.size() % 2) node.Fail("expected an even number of hexadecimal digits");
  std::vector<BYTE> bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  return bytes;
}

// The strings of a text value's bytes, split at terminators up to an empty one. Only used when
// encoding them again gives the same bytes.
std::vector<std::u16string> StringsOf(const std::vector<BYTE>& bytes) {
  // Reads the bytes as UTF-16 code units; an odd final byte is left out. For example, the 6 bytes
  // of u"ab" with its terminator give units 'a', 'b', 0 and so the single item "ab".
  std::u16string all(bytes.size() / 2, u'\0');
  std::memcpy(all.data(), bytes.data(), all.size() * 2);
  std::vector<std::u16string> items;
  size_t start = 0;
  while (start < all.size()) {
    // A final string with no terminator runs to the end, because npos is clamped to the size.
    const size_t end = std::min(all.find(u'\0', start), all.size());
    // An empty string ends the list, as the double terminator of a multi-string does.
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
  const Node typeNode = node.Required("type");
  // A numeric type is taken as any unsigned 32-bit number, table or not.
  if (typeNode.value().is_number()) {
    value.type = typeNode.Dword();
  } else {
    const std::string typeName = typeNode.Utf8();
    const auto* type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [&](const TypeName& t) { return typeName == t.name; });
    if (type == std::end(kTypes)) typeNode.Fail("unknown value type \"" + typeName + "\"");
    value.type = type->type;
  }
  const std::optional<Node> hex = node.Field("hex");
  const std::optional<Node> data = node.Field("data");
  // Exactly one of "hex" and "data" is allowed. "hex" stores its bytes unchanged whatever the
  // type.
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
    case REG_QWORD: {
      // Stored in the host's byte order, matching how ShowValue reads it back.
      const ULONGLONG q = data->Unsigned(~0ull, "an unsigned 64-bit number");
      value.data.resize(8);
      std::memcpy(value.data.data(), &q, 8);
      break;
    }
    default:
      // Any type without a natural form, named or numeric, takes "data" as a hexadecimal string.
      value.data = BytesOfHex(*data);
  }
  return value;
}

// Writes "data" in the type's natural form only when encoding that form again gives the stored
// bytes exactly; otherwise it writes "hex", so loading the output reproduces the value byte for
// byte.
void ShowValue(const sim::RegistryValue& value, Json* out) {
  const auto* type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                  [&](const TypeName& t) { return value.type == t.type; });
  if (type == std::end(kTypes)) {
    (*out)["type"] = value.type;
    (*out)["hex"] = HexOf(value.data);
    return;
  }
  (*out)["type"] = type->name;
  const bool isText = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
  if (isText) {
    const auto items = StringsOf(value.data);
    // Only the first string is kept. Bytes after its terminator make the comparison fail, and the
    // value falls back to "hex".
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
  // Keys with neither values nor subkeys get one entry of their own, so they survive a round trip.
  // The root, whose path is empty, never gets one. Subkey paths are joined with a backslash, e.g.
  // "Software\\Vendor".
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

void LoadQueue(const Node& node, MachineSetup*) {
  node.ExpectObject(KeysOf(QueueFields(), {"printerData"}));
  sim::PrinterConfig config;
  // Makes a missing name fail with "missing key", before the empty-name check below.
  node.Required("name");
  LoadFields(node, QueueFields(), &config);
  if (config.name.empty()) node.Child("name").Fail("the queue needs a name");
  sim::machine().AddPrinter(config);
  // The printer has to exist before its data is set, since SetPrinterValue finds it by
  // config.name.
  if (const auto data = node.Field("printerData")) {
    for (size_t i = 0; i < data->Array().size(); ++i) {
      const Node entry = data->Item(i);
      entry.ExpectObject({"key", "name", "type", "data", "hex"});
      const sim::RegistryValue v = LoadValue(entry);
      sim::machine().SetPrinterValue(config.name, entry.Required("key").Text(),
                                     entry.Required("name").Text(), v.type, v.data);
    }
  }
}

void ShowQueue(const MachineSetup&, Json* out) {
  const auto names = sim::machine().PrinterNames();
  // With no printers the "queue" key is left out; with several, only the first name's printer is
  // shown.
  if (names.empty()) return;
  auto guard = sim::machine().lock();
  const sim::Printer* printer = sim::machine().FindPrinter(names.front());
  Json queue = Json::object();
  ShowFields(QueueFields(), printer->config, &queue);
  Json data = Json::array();
  WalkKeys(printer->data, u"",
           [&](const std::u16string& path, const sim::RegistryKey&, const std::u16string* name,
               const sim::RegistryValue* value) {
             // Key-only entries are skipped, since every printer data entry needs a value name.
             if (!value) return;
             Json entry = {{"key", Utf8(path)}, {"name", Utf8(*name)}};
             ShowValue(*value, &entry);
             data.push_back(entry);
           });
  queue["printerData"] = data;
  (*out)["queue"] = queue;
}

void LoadUser(const Node& node, MachineSetup*) {
  // Account keys (name, domain, sid) and user keys share one object, beside the "groups" and
  // "nwUserName" keys.
  node.ExpectObject(KeysOf(UserFields(), KeysOf(AccountFields(), {"groups", "nwUserName"})));
  auto guard = sim::machine().lock();
  sim::UserAccount& account = sim::machine().User().account;
  LoadFields(node, AccountFields(), &account.user);
  LoadFields(node, UserFields(), &account);
  if (const auto groups = node.Field("groups")) {
    for (size_t i = 0; i < groups->Array().size(); ++i) {
      const Node entry = groups->Item(i);
      entry.ExpectObject(KeysOf(AccountFields()));
      sim::Account group;
      LoadFields(entry, AccountFields(), &group);
      account.groups.push_back(group);
    }
  }
  // The NetWare user name lives as the NWUSERNAME environment variable. LoadProcess refuses it
  // there and ShowProcess leaves it out, so it appears in one place only.
  if (const auto nw = node.Field("nwUserName"))
    sim::machine().SetEnvironmentVariable(u"NWUSERNAME", nw->Text());
}

void ShowUser(const MachineSetup&, Json* out) {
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
  if (const auto nw = sim::machine().EnvironmentVariable(u"NWUSERNAME"))
    user["nwUserName"] = Utf8(*nw);
  (*out)["user"] = user;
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
      // An empty name or one holding '=' cannot be an environment variable name.
      if (name.empty() || name.find('=') != std::string::npos) v.Fail("not a variable name");
      if (platform::EqualsIgnoreCase(platform::FromUtf8(name), u"NWUSERNAME"))
        v.Fail("give the NetWare user name as user.nwUserName");
      sim::machine().SetEnvironmentVariable(platform::FromUtf8(name), v.Text());
    }
  }
}

void ShowProcess(const MachineSetup&, Json* out) {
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
  (*out)["process"] = process;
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
    // Child is reached only once Field has found "volatile". A missing key means non-volatile.
    const bool isVolatile = entry.Field("volatile") && entry.Child("volatile").Bool();
    auto guard = sim::machine().lock();
    DWORD error = ERROR_SUCCESS;
    sim::KeyPtr k =
        sim::CreateKey(sim::machine().Hive(hive->root), key, isVolatile, nullptr, &error);
    // The key is created even for an entry without a value, which is how empty keys from
    // ShowRegistry are loaded back.
    if (!k) entry.Child("key").Fail("cannot be created (error " + std::to_string(error) + ")");
    if (!entry.Field("type")) {
      if (entry.Field("name") || entry.Field("data") || entry.Field("hex"))
        entry.Fail("a value needs a \"type\"");
      continue;
    }
    // A later entry with the same key and name replaces the earlier value.
    k->values[entry.Required("name").Text()] = LoadValue(entry);
  }
}

void ShowRegistry(const MachineSetup&, Json* out) {
  Json entries = Json::array();
  auto guard = sim::machine().lock();
  for (const auto& hive : kHives) {
    WalkKeys(sim::machine().Hive(hive.root), u"",
             [&](const std::u16string& path, const sim::RegistryKey& key,
                 const std::u16string* name, const sim::RegistryValue* value) {
               Json entry = {{"hive", hive.name}, {"key", Utf8(path)}};
               // Each entry of a volatile key carries the flag, so whichever entry creates the key
               // on loading makes it volatile.
               if (key.isVolatile) entry["volatile"] = true;
               if (value) {
                 entry["name"] = Utf8(*name);
                 ShowValue(*value, &entry);
               }
               entries.push_back(entry);
             });
  }
  (*out)["registry"] = entries;
}

void LoadFiles(const Node& node, MachineSetup*) {
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"path", "text", "hex"});
    const Node path = entry.Required("path");
    // HostPath gives an empty path for anything that is not an absolute drive path, and that is
    // refused.
    if (platform::HostPath(path.Text()).empty()) path.Fail("expected an absolute path (C:\\...)");
    const auto text = entry.Field("text");
    const auto hex = entry.Field("hex");
    // True when both or neither of "text" and "hex" are given.
    if (!!text == !!hex) entry.Fail("give one of \"text\" or \"hex\"");
    const std::vector<BYTE> bytes = hex ? BytesOfHex(*hex) : std::vector<BYTE>();
    sim::machine().PutFile(path.Text(),
                           text ? text->Utf8() : std::string(bytes.begin(), bytes.end()));
  }
}

bool IsUtf8(const std::string& bytes) {
  // Bytes count as UTF-8 only when converting to UTF-16 and back gives them unchanged; anything
  // else is shown as "hex".
  return platform::Utf8(platform::FromUtf8(bytes)) == bytes;
}

void ShowFiles(const MachineSetup&, Json* out) {
  namespace fs = std::filesystem;
  Json files = Json::array();
  const fs::path root = sim::machine().FileRoot();
  std::vector<fs::path> found;
  std::error_code ec;
  // An error while walking stops it quietly, and the files found so far are still shown.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file()) found.push_back(it->path());
  // Sorted, so the same files always give the same output.
  std::sort(found.begin(), found.end());
  for (const auto& file : found) {
    const fs::path relative = file.lexically_relative(root);
    std::string windows;
    for (const auto& part : relative) {
      // The first path component is the drive letter: "c/Windows/a.ini" under the root becomes
      // "C:\\Windows\\a.ini".
      if (windows.empty())
        windows = std::string(1, static_cast<char>(std::toupper(part.string()[0]))) + ":";
      else
        windows += "\\" + part.string();
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Json entry = {{"path", windows}};
    const std::string content = bytes.str();
    if (IsUtf8(content))
      entry["text"] = content;
    else
      entry["hex"] = HexOf(std::vector<BYTE>(content.begin(), content.end()));
    files.push_back(entry);
  }
  (*out)["files"] = files;
}

void LoadFeatures(const Node& node, MachineSetup* setup) {
  if (!node.value().is_object()) node.Fail("expected an object");
  for (const auto& [feature, option] : node.value().items())
    setup->features[feature] = node.Child(feature).Utf8();
}

void ShowFeatures(const MachineSetup& setup, Json* out) {
  Json features = Json::object();
  for (const auto& [feature, option] : setup.features) features[feature] = option;
  (*out)["features"] = features;
}

// The sections of a description, in the order they are loaded and shown. A new fact of the
// machine is one more row.
struct Section {
  const char* key;
  void (*load)(const Node& node, MachineSetup* setup);
  void (*show)(const MachineSetup& setup, Json* out);
};

// Loading follows this order, so the queue exists before later sections. Because ordered_json
// keeps insertion order, DescribeMachine writes the sections in this order too.
const Section kSections[] = {
    {"queue", LoadQueue, ShowQueue},       {"user", LoadUser, ShowUser},
    {"process", LoadProcess, ShowProcess}, {"registry", LoadRegistry, ShowRegistry},
    {"files", LoadFiles, ShowFiles},       {"features", LoadFeatures, ShowFeatures},
};

}  // namespace

std::string_view DefaultMachineDescription() {
  return kDefaultMachineDescription;
}

bool LoadMachineDescription(std::string_view text, MachineSetup* setup, std::string* error) {
  *setup = MachineSetup{};
  // Both the setup and the machine start empty, so a description that omits a section loads
  // nothing for it.
  sim::machine().Reset();
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    *error = std::string("$: not valid JSON: ") + e.what();
    return false;
  }
  try {
    const Node root(doc, "$");
    std::vector<std::string> keys;
    for (const auto& s : kSections) keys.push_back(s.key);
    // Unknown top-level keys fail before any section has changed the machine.
    root.ExpectObject(keys);
    for (const auto& s : kSections)
      if (const auto node = root.Field(s.key)) s.load(*node, setup);
  } catch (const DescriptionError& e) {
    *error = e.what();
    // A failed load leaves the machine and setup as empty as they were before it began.
    sim::machine().Reset();
    *setup = MachineSetup{};
    return false;
  }
  return true;
}

bool LoadMachineDescriptionFile(const std::string& path, MachineSetup* setup, std::string* error) {
  // An empty path loads the built-in default description, whose errors are not prefixed with a
  // path.
  if (path.empty()) return LoadMachineDescription(DefaultMachineDescription(), setup, error);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!LoadMachineDescription(text.str(), setup, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

nlohmann::ordered_json DescribeMachine(const MachineSetup& setup) {
  Json out = Json::object();
  // Each section writes its own top-level key; "queue" is absent when the machine has no printer.
  for (const auto& s : kSections) s.show(setup, &out);
  return out;
}

}  // namespace host
