#include "host/describe/machine_outside.h"

#include "host/core/plugin_library.h"
#include "host/describe/machine_bidi.h"
#include "platform/sim/machine.h"
#include "platform/sim/outside_components.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// A program name without a folder is the one beside the plug-in library.
std::string RealProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string dir = DefaultPluginPath();
  dir.erase(dir.find_last_of('/') + 1);
  return dir + name;
}

std::u16string InDriverFolder(const std::string& file) {
  return sim::machine().DriverDirectory() + u"\\" + platform::FromUtf8(file);
}

bool PlainFileName(const std::string& name) {
  return !name.empty() && name.size() < 100 && name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

void LoadOutsideSection(const Json& value, const OutsideFail& fail) {
  if (!value.is_object()) fail("", "expected an object");
  for (const auto& [key, item] : value.items()) {
    if (key == "programs") {
      if (!item.is_object()) fail(key, "expected an object of Windows path to program");
      for (const auto& [path, program] : item.items()) {
        if (!program.is_string() || program.get<std::string>().empty())
          fail(key + "." + path, "expected a program name");
        auto guard = sim::machine().lock();
        sim::machine().Processes().programs[platform::FromUtf8(path)] =
            RealProgram(program.get<std::string>());
      }
    } else if (key == "encryptionModule") {
      if (!item.is_boolean()) fail(key, "expected true or false");
      if (item.get<bool>()) sim::InstallEncryptionModule(InDriverFolder("KVSECP01.DLL"));
    } else if (key == "encryptionResult") {
      if (!item.is_number_integer()) fail(key, "expected an integer");
      sim::machine().Outside().encryptionResult = item.get<int>();
    } else if (key == "usageData") {
      if (!item.is_boolean()) fail(key, "expected true or false");
      if (item.get<bool>()) sim::InstallUsageDataComponent();
    } else if (key == "serialNumberModule") {
      if (!item.is_object() || !item.contains("file") || !item.contains("function") ||
          !item["file"].is_string() || !item["function"].is_string())
        fail(key, "expected {\"file\": NAME, \"function\": NAME}");
      const std::string file = item["file"].get<std::string>();
      if (!PlainFileName(file)) fail(key + ".file", "expected a file name without a folder");
      sim::InstallSerialNumberModule(InDriverFolder(file), item["function"].get<std::string>());
      if (item.contains("answer")) {
        if (!item["answer"].is_string()) fail(key + ".answer", "expected a text");
        sim::machine().Outside().serialAnswer =
            platform::FromUtf8(item["answer"].get<std::string>());
      }
    } else if (LoadBidiOutsideKey(key, item, fail)) {
      // The bidirectional components.
    } else if (key == "launches" || key == "encryptionCalls" || key == "serialNumberCalls" ||
               key == "usageCalls" || key == "debugOutput") {
      // What a job recorded, as shown after it: not set-up.
    } else {
      fail(key, "unknown key");
    }
  }
}

Json ShowOutsideSection() {
  auto guard = sim::machine().lock();
  Json out = Json::object();
  const auto& processes = sim::machine().Processes();
  if (!processes.programs.empty()) {
    Json programs = Json::object();
    for (const auto& [path, program] : processes.programs) programs[platform::Utf8(path)] = program;
    out["programs"] = programs;
  }
  if (!processes.launches.empty()) {
    Json launches = Json::array();
    for (const auto& l : processes.launches) {
      Json launch = {{"application", platform::Utf8(l.applicationName)},
                     {"commandLine", platform::Utf8(l.commandLine)},
                     {"started", l.started}};
      if (l.error) launch["error"] = l.error;
      Json env = Json::array();
      for (const auto& e : l.environment) env.push_back(e);
      launch["environment"] = env;
      launches.push_back(launch);
    }
    out["launches"] = launches;
  }
  const auto& outside = sim::machine().Outside();
  if (!outside.encryption.empty()) {
    Json calls = Json::array();
    for (const auto& c : outside.encryption)
      // The key is the job's secret: only its length is shown.
      calls.push_back({{"path", platform::Utf8(c.path)},
                       {"keyCharacters", c.key.size()},
                       {"fileBytes", c.fileBytes.size()}});
    out["encryptionCalls"] = calls;
  }
  if (!outside.serialNumber.empty()) {
    Json calls = Json::array();
    for (const auto& c : outside.serialNumber)
      calls.push_back({{"port", platform::Utf8(c.port)}, {"network", c.network}, {"size", c.size}});
    out["serialNumberCalls"] = calls;
  }
  if (!outside.usage.empty()) out["usageCalls"] = outside.usage;
  ShowBidiOutside(&out);
  if (!sim::machine().DebugOutput().empty()) out["debugOutput"] = sim::machine().DebugOutput();
  return out;
}

}  // namespace host
