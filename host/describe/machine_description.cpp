/*
 * Loads a JSON machine description into the simulated machine, and reads the machine back into the
 * same shape. kSections is the one table that drives both directions. Loading walks it in order
 * and calls each row's loader on the root field of that name, if present. Describing walks it
 * again and keeps each non-null result under the same key. Loaders write into sim::machine() under
 * its lock, or into MachineSetup, so every load starts from a reset machine and an empty setup.
 */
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
#include "host/describe/json_duplicates.h"
#include "host/describe/json_node.h"
#include "host/describe/machine_directory.h"
#include "host/describe/machine_outside.h"
#include "host/describe/machine_sections.h"
#include "platform/device_capabilities.h"
#include "platform/devmode_public.h"
#include "platform/files.h"
#include "platform/print_forms.h"
#include "platform/sim/machine.h"
#include "platform/sockets.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using namespace description;

// Tables of the machine read and shown whole (forms, ports, print processors, file
// resources): a section given replaces the fresh machine's table.
template <auto part, auto member>
void LoadTable(const Node& node, MachineSetup*) {
  using M = typename MemberOf<decltype(member)>::Type;
  // The machine lock is held for the whole assignment, and the table given replaces the fresh one
  // rather than merging into it.
  auto guard = sim::machine().lock();
  (sim::machine().*part)().*member = ReadAs<M>(node);
}

template <auto part, auto member>
Json ShowTable(const MachineSetup&) {
  auto guard = sim::machine().lock();
  // Reads the table through the same pair of member pointers that the loader writes.
  return ShowAs((sim::machine().*part)().*member);
}

void LoadFeatures(const Node& node, MachineSetup* setup) {
  // Each option is read as text through its child node, so a non-string value fails with that
  // feature's own path.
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
  // Turns the outside loader's dotted key into a node path; an empty key stands for the section
  // itself.
  LoadOutsideSection(node.value(), [&](const std::string& key, const std::string& why) {
    if (key.empty()) node.Fail(why);
    node.Child(key).Fail(why);
  });
}

Json ShowOutside(const MachineSetup&) {
  Json v = ShowOutsideSection();
  // An empty object becomes null, so DescribeMachine leaves the "outside" key out.
  return v.empty() ? Json() : v;
}

void LoadDirectory(const Node& node, MachineSetup*) {
  LoadDirectorySection(node.value(),
                       [&](const std::vector<std::string>& keys, const std::string& why) {
                         // Starts at the section node and steps down one child per key, so the
                         // failure names the nested value.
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

// Sections load in this order whatever their order in the text, and descriptions are shown with
// their keys in this order.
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
    // Parse errors are reported against the root path "$" with the parser's own message.
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    *error = std::string("$: not valid JSON: ") + e.what();
    return false;
  }
  // Duplicates are looked for in the raw text, because the parsed document keeps one value per
  // key.
  setup->warnings = DuplicateKeys(text);
  try {
    const Node root(doc, "$");
    std::vector<std::string> keys;
    for (const auto& s : kSections) keys.push_back(s.key);
    root.ExpectObject(keys);
    // Absent sections are skipped and keep the reset machine's state.
    for (const auto& s : kSections)
      if (const auto node = root.Field(s.key)) s.load(*node, setup);
  } catch (const JsonPathError& e) {
    *error = e.what();
    // Clears the partly loaded state again, so a failed load leaves the same fresh machine as
    // before parsing.
    sim::machine().Reset();
    *setup = MachineSetup{};
    return false;
  }
  return true;
}

bool LoadMachineDescriptionFile(const std::string& path, MachineSetup* setup, std::string* error) {
  // The compiled-in default gets no path prefix on its errors or warnings.
  if (path.empty()) return LoadMachineDescription(DefaultMachineDescription(), setup, error);
  const auto text = ReadDescriptionFile(path, kLargestDescription, error);
  if (!text) return false;
  if (!LoadMachineDescription(*text, setup, error)) {
    *error = path + ": " + *error;
    return false;
  }
  for (auto& warning : setup->warnings) warning = path + ": " + warning;
  return true;
}

nlohmann::ordered_json DescribeMachine(const MachineSetup& setup) {
  Json out = Json::object();
  for (const auto& s : kSections)
    if (Json v = s.show(setup); !v.is_null()) out[s.key] = std::move(v);
  return out;
}

}  // namespace host
