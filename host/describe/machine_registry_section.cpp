/*
 * Loads the registry section, an array of entries that each name a hive and a key and optionally
 * one value, into the simulated registry, and shows the registry back in the same form. The hives
 * are covered in kHives order. An entry without a type only creates its key, which is how a key
 * with no values is described.
 */
#include "host/describe/description_values.h"
#include "host/describe/machine_sections.h"

namespace host::description {

namespace {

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

}  // namespace

void LoadRegistry(const Node& node, MachineSetup*) {
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"hive", "key", "volatile", "name", "type", "data", "hex"});
    const Node hiveNode = entry.Required("hive");
    const std::string hiveName = hiveNode.Utf8();
    // The hive name is compared exactly, so a name in lower case is an unknown hive.
    const auto* hive = std::find_if(std::begin(kHives), std::end(kHives),
                                    [&](const Hive& h) { return hiveName == h.name; });
    if (hive == std::end(kHives)) hiveNode.Fail("unknown hive \"" + hiveName + "\"");
    const std::u16string key = entry.Required("key").Text();
    // The key is volatile only when the field is present and true; leaving it out means a
    // persistent key.
    const bool isVolatile = entry.Field("volatile") && entry.Child("volatile").Bool();
    if (const DWORD error = sim::machine().CreateRegistryKey(hive->root, key, isVolatile))
      entry.Child("key").Fail("cannot be created (error " + std::to_string(error) + ")");
    // Without a type the entry only creates its key; a name, data or hex then has no type to be
    // stored as, so it is refused.
    if (!entry.Field("type")) {
      if (entry.Field("name") || entry.Field("data") || entry.Field("hex"))
        entry.Fail("a value needs a \"type\"");
      continue;
    }
    const sim::RegistryValue value = LoadValue(entry);
    sim::machine().SetRegistryValue(hive->root, key, entry.Required("name").Text(), value.type,
                                    value.data);
  }
}

Json ShowRegistry(const MachineSetup&) {
  Json entries = Json::array();
  auto guard = sim::machine().lock();
  for (const auto& hive : kHives) {
    WalkKeys(sim::machine().RegistrySnapshot(hive.root), u"",
             [&](const std::u16string& path, const sim::RegistryKey& key,
                 const std::u16string* name, const sim::RegistryValue* value) {
               // Each call, for a key (value null) or for one of its values, adds one entry, so a
               // key holding two values shows as three entries. The key-only entry has no type and
               // so loads back as a created key.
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

}  // namespace host::description
