/*
 * Loads the printer queue section of a machine description into the simulated machine and shows it
 * back. LoadQueue reads the queue's configuration fields, adds the printer, writes its printerData
 * registry values, then lets each entry of kQueueParts store its part in a spooler table keyed by
 * the queue's driver name or queue name. ShowQueue reverses this for the first printer name only,
 * adding each part the spooler holds and leaving out those it lacks. Both directions read the same
 * part table, so a new part needs only a key, a loader and a shower there.
 */
#include "host/describe/description_values.h"
#include "host/describe/machine_sections.h"

namespace host::description {

namespace {

// Facts the spooler keeps for the queue beside its configuration: the installed driver (by
// the queue's driver name), its jobs and what the driver reports about the device.
struct QueuePart {
  const char* key;
  void (*load)(const Node& node, const sim::PrinterConfig& queue);
  Json (*show)(const sim::PrinterConfig& queue);  // null: not there
};

// Looks name up in the spooler table that the member pointer selects; a missing entry yields a
// null Json, which ShowQueue takes as the part being absent.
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

}  // namespace

void LoadQueue(const Node& node, MachineSetup*) {
  // The accepted keys are the queue's own fields, printerData and one key per part, so a key added
  // to kQueueParts is accepted with no change here.
  std::vector<std::string> keys = KeysOf(QueueFields(), {"printerData"});
  for (const auto& part : kQueueParts) keys.push_back(part.key);
  node.ExpectObject(keys);
  sim::PrinterConfig config;
  node.Required("name");
  LoadFields(node, QueueFields(), &config);
  // Required only checks that the key is there; an empty string passes it, so the empty name is
  // refused separately.
  if (config.name.empty()) node.Child("name").Fail("the queue needs a name");
  // The printer has to exist before its values are set below, since SetPrinterValue finds it by
  // config.name.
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
  // The parts are stored under the machine lock, which the guard holds until LoadQueue returns.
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
             // Calls for keys carry no value and are skipped, so a key with no values leaves no
             // printerData entry.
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

}  // namespace host::description
