/*
 * Loads and shows the "outside" section. It covers the programs a job may launch and the fake
 * outside components installed into the simulated machine: encryption, usage data, serial number,
 * the manual-duplex dialog and the bidirectional ones. Loading goes key by key and reports
 * problems through fail with a dotted path; an empty path means the section itself. Showing holds
 * the machine lock and writes each set-up key followed by what a job recorded. On load, the
 * recorded keys are accepted and ignored.
 */
#include "host/describe/machine_outside.h"

#include <cstring>

#include "host/core/plugin_library.h"
#include "host/describe/machine_bidi.h"
#include "host/system/host_system.h"
#include "platform/sim/duplex_dialog_fake.h"
#include "platform/sim/machine.h"
#include "platform/sim/outside_components.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// A program name without a folder is the one beside the plug-in library.
std::string RealProgram(const std::string& name) {
  // A name that holds a separator is used as given.
  if (name.find_first_of(HostPathSeparators()) != std::string::npos) return name;
  std::string dir = DefaultPluginPath();
  // Keeps the folder up to and including its last separator: plug-in "/opt/k/libplug.so" with name
  // "tool" gives "/opt/k/tool" plus the suffix. With no separator, npos + 1 wraps to 0 and the
  // folder becomes empty.
  dir.erase(dir.find_last_of(HostPathSeparators()) + 1);
  const std::string suffix = ProgramSuffix();
  // The suffix is appended only when the name does not already end in it.
  const bool named = name.size() >= suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  return dir + name + (named ? "" : suffix);
}

std::u16string InDriverFolder(const std::string& file) {
  return sim::machine().DriverDirectory() + u"\\" + platform::FromUtf8(file);
}

bool PlainFileName(const std::string& name) {
  // A plain name is non-empty, under 100 bytes, and holds no slash, backslash or colon.
  return !name.empty() && name.size() < 100 && name.find_first_of("\\/:") == std::string::npos;
}

// The manual-duplex dialog component: "KVEVNT01.DLL" (or `file`) in the driver's folder, whose
// "BDisplayDialog" answers `answer`; `"exports": false` leaves the entry out. The plug-in loads it
// only when the queue's driver lists it among its dependent files.
void LoadDuplexDialog(const Json& item, const OutsideFail& fail) {
  const std::string path = "duplexDialog";
  if (!item.is_object()) fail(path, "expected an object");
  sim::DuplexDialogFake config;
  std::string file = "KVEVNT01.DLL";
  // Each key is checked on its own; a key that is not given keeps its default in config.
  for (const auto& [k, v] : item.items()) {
    if (k == "file") {
      if (!v.is_string() || !PlainFileName(v.get<std::string>()))
        fail(path + ".file", "expected a file name without a folder");
      file = v.get<std::string>();
    } else if (k == "answer") {
      // The range is checked on the 64-bit value before narrowing, so 2 or -1 fail instead of
      // being cut down.
      if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 1)
        fail(path + ".answer", "expected 0 or 1");
      config.answer = static_cast<BOOL>(v.get<int>());
    } else if (k == "exports") {
      if (!v.is_boolean()) fail(path + ".exports", "expected true or false");
      config.exportsDialog = v.get<bool>();
    } else {
      fail(path + "." + k, "unknown key");
    }
  }
  const std::u16string at = InDriverFolder(file);
  // Puts a two-byte file at the component's path, so a file exists there when the fake is
  // registered against that path.
  sim::machine().PutFile(at, "MZ");
  sim::InstallDuplexDialog(at, std::move(config));
}

uint32_t U32At(const std::vector<BYTE>& bytes, size_t at) {
  uint32_t v = 0;
  // Reads four bytes in host byte order; an offset whose four bytes run past the end gives 0.
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// A NUL-terminated UTF-16 field of the dialog record, read within its 256 units.
std::string WideAt(const std::vector<BYTE>& bytes, size_t at) {
  std::u16string text;
  // Units are little-endian byte pairs. Reading stops at a NUL unit, after 256 units, or where the
  // record ends.
  for (size_t i = 0; i < 256 && at + 2 * i + 1 < bytes.size(); ++i) {
    const char16_t unit = static_cast<char16_t>(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
    if (!unit) break;
    text += unit;
  }
  return platform::Utf8(text);
}

// What the dialog component was handed: the record's fields by name.
Json DialogCall(const sim::DuplexDialogFake::Call& c) {
  Json steps = Json::array();
  // The record is read at fixed offsets: three 256-unit text fields at 0, 512 and 1024, then
  // 32-bit values from 1536 on.
  for (size_t i = 0; i < 6; ++i) steps.push_back(U32At(c.record, 1536 + 4 * i));
  return {{"mode", c.mode},
          {"steps", steps},
          {"manualDuplex", U32At(c.record, 1560)},
          {"modal", U32At(c.record, 1564)},
          {"evenFirst", U32At(c.record, 1568)},
          {"stringComponent", WideAt(c.record, 0)},
          {"help", WideAt(c.record, 512)},
          {"userRulesComponent", WideAt(c.record, 1024)}};
}

}  // namespace

void LoadOutsideSection(const Json& value, const OutsideFail& fail) {
  // The empty key stands for the section itself.
  if (!value.is_object()) fail("", "expected an object");
  for (const auto& [key, item] : value.items()) {
    if (key == "programs") {
      if (!item.is_object()) fail(key, "expected an object of Windows path to program");
      for (const auto& [path, program] : item.items()) {
        if (!program.is_string() || program.get<std::string>().empty())
          fail(key + "." + path, "expected a program name");
        auto guard = sim::machine().lock();
        // Keys are Windows paths, stored as UTF-16; a repeated path replaces its earlier program.
        sim::machine().Processes().programs[platform::FromUtf8(path)] =
            RealProgram(program.get<std::string>());
      }
    } else if (key == "encryptionModule") {
      if (!item.is_boolean()) fail(key, "expected true or false");
      // false installs nothing.
      if (item.get<bool>()) sim::InstallEncryptionModule(InDriverFolder("KVSECP01.DLL"));
    } else if (key == "encryptionResult") {
      if (!item.is_number_integer()) fail(key, "expected an integer");
      // Stored even when no encryption module is installed.
      sim::machine().Outside().encryptionResult = item.get<int>();
    } else if (key == "usageData") {
      if (!item.is_boolean()) fail(key, "expected true or false");
      if (item.get<bool>()) sim::InstallUsageDataComponent();
    } else if (key == "serialNumberModule") {
      // "file" and "function" must both be strings; "answer" is optional.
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
    } else if (key == "duplexDialog") {
      LoadDuplexDialog(item, fail);
    } else if (LoadBidiOutsideKey(key, item, fail)) {
      // The bidirectional components.
    } else if (key == "launches" || key == "encryptionCalls" || key == "serialNumberCalls" ||
               key == "usageCalls" || key == "duplexDialogCalls" || key == "debugOutput") {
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
      // An error field appears only when the launch recorded a non-zero error.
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
  if (const auto dialog = sim::InstalledDuplexDialog()) {
    const std::u16string path = sim::InstalledDuplexDialogPath();
    const std::u16string folder = sim::machine().DriverDirectory() + u"\\";
    Json shown = Json::object();
    // "file" is written only for a component inside the driver folder with a name other than the
    // default, so a default load shows no "file".
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
        path.substr(folder.size()) != u"KVEVNT01.DLL")
      shown["file"] = platform::Utf8(path.substr(folder.size()));
    shown["answer"] = dialog->answer;
    shown["exports"] = dialog->exportsDialog;
    out["duplexDialog"] = shown;
    // Calls are listed only once the dialog has been invoked.
    if (!dialog->calls.empty()) {
      Json calls = Json::array();
      for (const auto& c : dialog->calls) calls.push_back(DialogCall(c));
      out["duplexDialogCalls"] = calls;
    }
  }
  ShowBidiOutside(&out);
  // Debug output is written last, after the bidirectional components.
  if (!sim::machine().DebugOutput().empty()) out["debugOutput"] = sim::machine().DebugOutput();
  return out;
}

}  // namespace host
