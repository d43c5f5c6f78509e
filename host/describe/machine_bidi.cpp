/*
 * Loads the bidi part of a simulated machine from JSON and shows it back. LoadBidiOutsideKey sends
 * a top-level key to a loader that checks keys, types and ranges, reporting through the caller's
 * fail callback with a dotted path. The loader then installs the resulting fake into the sim
 * layer; recorded-call keys are accepted and ignored. ShowBidiOutside reads the installed fakes
 * back into the same JSON shape, answers as hex, adding any recorded calls.
 */
#include "host/describe/machine_bidi.h"

#include <vector>

#include "platform/sim/device_query_fake.h"
#include "platform/sim/machine.h"
#include "platform/sim/mini_installer_fake.h"
#include "platform/sim/network_discovery_fake.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// Limit on an answer's decoded hex bytes and on each answer text in bytes.
constexpr size_t kMaxAnswerBytes = 4096;

bool FromHex(const std::string& text, std::vector<BYTE>* bytes) {
  // An odd length or more than 4096 decoded bytes fails before the output is cleared; "0aFF" gives
  // 0x0A, 0xFF.
  if (text.size() % 2 || text.size() / 2 > kMaxAnswerBytes) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes->push_back(static_cast<BYTE>(value));
  }
  return true;
}

// A missing key gives fallback; otherwise the value must be an integer within low to high
// inclusive.
int IntegerIn(const Json& object, const char* name, int fallback, long low, long high,
              const std::string& path, const OutsideFail& fail) {
  if (!object.contains(name)) return fallback;
  const Json& v = object[name];
  if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high)
    fail(path + "." + name,
         "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(v.get<long long>());
}

bool FlagIn(const Json& object, const char* name, bool fallback, const std::string& path,
            const OutsideFail& fail) {
  if (!object.contains(name)) return fallback;
  if (!object[name].is_boolean()) fail(path + "." + name, "expected true or false");
  return object[name].get<bool>();
}

// Each key present must be one of keys; keys that are listed but absent are not checked.
void CheckKeys(const Json& object, std::initializer_list<const char*> keys, const std::string& path,
               const OutsideFail& fail) {
  for (const auto& [k, v] : object.items()) {
    bool known = false;
    for (const char* key : keys) known = known || k == key;
    if (!known) fail(path + "." + k, "unknown key");
  }
}

sim::DeviceAnswer LoadAnswer(const Json& item, const std::string& path, const OutsideFail& fail) {
  if (!item.is_object()) fail(path, "expected an object");
  CheckKeys(item, {"oid", "type", "text", "utf16", "hex", "status"}, path, fail);
  // text, utf16 and hex are mutually exclusive; with none of them the answer has no bytes.
  const int kinds = item.contains("text") + item.contains("utf16") + item.contains("hex");
  if (kinds > 1) fail(path, "expected one of \"text\", \"utf16\" and \"hex\"");
  // Defaults to 4 and is passed to DeviceText, so it holds when text replaces the answer.
  const BYTE type = static_cast<BYTE>(IntegerIn(item, "type", 4, 0, 255, path, fail));
  sim::DeviceAnswer answer;
  answer.type = type;
  for (const char* k : {"text", "utf16", "hex"})
    if (item.contains(k) &&
        (!item[k].is_string() || item[k].get<std::string>().size() > kMaxAnswerBytes))
      fail(path + "." + k, "expected a text of at most 4096 bytes");
  if (item.contains("text")) {
    answer = sim::DeviceText(item["text"].get<std::string>(), type);
  } else if (item.contains("utf16")) {
    // The device's UTF-16 form: 2, 78, the units (little-endian) and a zero unit.
    const std::u16string units = platform::FromUtf8(item["utf16"].get<std::string>());
    // Two lead bytes, two per unit and a final zero unit: "AB" gives 2 + 2 × 3 = 8 bytes.
    answer.bytes.assign(2 + 2 * (units.size() + 1), 0);
    answer.bytes[0] = 2;
    answer.bytes[1] = 78;
    for (size_t i = 0; i < units.size(); ++i) {
      // Low byte first, then high byte.
      answer.bytes[2 + 2 * i] = static_cast<BYTE>(units[i] & 0xFF);
      answer.bytes[3 + 2 * i] = static_cast<BYTE>(units[i] >> 8);
    }
  } else if (item.contains("hex") && !FromHex(item["hex"].get<std::string>(), &answer.bytes)) {
    fail(path + ".hex", "expected pairs of hex digits");
  }
  // Set after the bytes so the answer that DeviceText returns does not lose it.
  answer.status =
      static_cast<HRESULT>(IntegerIn(item, "status", 0, -2147483648L, 2147483647L, path, fail));
  return answer;
}

void LoadDeviceQuery(const Json& item, const OutsideFail& fail) {
  const std::string path = "deviceQuery";
  if (!item.is_object()) fail(path, "expected an object");
  CheckKeys(item, {"answers", "session", "request", "openResult"}, path, fail);
  sim::DeviceQueryFake config;
  // session and request default to true, openResult to 0.
  config.sessionInstalled = FlagIn(item, "session", true, path, fail);
  config.requestInstalled = FlagIn(item, "request", true, path, fail);
  config.openResult = IntegerIn(item, "openResult", 0, -2147483648L, 2147483647L, path, fail);
  if (item.contains("answers")) {
    const Json& answers = item["answers"];
    if (!answers.is_array() || answers.size() > 1000)
      fail(path + ".answers", "expected a list of at most 1000 answers");
    for (size_t i = 0; i < answers.size(); ++i) {
      const std::string at = path + ".answers[" + std::to_string(i) + "]";
      const sim::DeviceAnswer answer = LoadAnswer(answers[i], at, fail);
      // The oid is checked after the answer body, so body errors are reported first; a repeated
      // oid replaces the earlier answer.
      if (!answers[i].contains("oid") || !answers[i]["oid"].is_string() ||
          answers[i]["oid"].get<std::string>().empty() ||
          answers[i]["oid"].get<std::string>().size() > 255)
        fail(at + ".oid", "expected an object identifier text");
      config.answers[platform::FromUtf8(answers[i]["oid"].get<std::string>())] = answer;
    }
  }
  sim::InstallDeviceQuery(std::move(config));
}

void LoadMiniInstaller(const Json& item, const OutsideFail& fail) {
  const std::string path = "miniInstaller";
  if (!item.is_object()) fail(path, "expected an object");
  CheckKeys(item, {"answer", "exports", "kill"}, path, fail);
  sim::MiniInstallerFake config;
  config.answer = static_cast<DWORD>(IntegerIn(item, "answer", 0, 0, 2147483647L, path, fail));
  config.exportsEntries = FlagIn(item, "exports", true, path, fail);
  config.exportsKill = FlagIn(item, "kill", true, path, fail);
  // The file is written before the fake is installed, so the path it is given exists on the
  // simulated machine.
  const std::u16string file = sim::machine().DriverDirectory() + u"\\kvbmini.dll";
  sim::machine().PutFile(file, "MZ");
  sim::InstallMiniInstaller(file, std::move(config));
}

void LoadNetworkDiscovery(const Json& item, const OutsideFail& fail) {
  const std::string path = "networkDiscovery";
  if (!item.is_object()) fail(path, "expected an object");
  CheckKeys(item, {"found", "address"}, path, fail);
  sim::NetworkDiscoveryFake config;
  // Only 0 or 1, defaulting to 1.
  config.found = static_cast<DWORD>(IntegerIn(item, "found", 1, 0, 1, path, fail));
  if (item.contains("address")) {
    if (!item["address"].is_string() || item["address"].get<std::string>().size() > 255)
      fail(path + ".address", "expected a text of at most 255 characters");
    config.address = platform::FromUtf8(item["address"].get<std::string>());
  }
  sim::InstallNetworkDiscovery(std::move(config));
}

}  // namespace

bool LoadBidiOutsideKey(const std::string& key, const Json& item, const OutsideFail& fail) {
  if (key == "deviceQuery") {
    LoadDeviceQuery(item, fail);
  } else if (key == "miniInstaller") {
    LoadMiniInstaller(item, fail);
  } else if (key == "networkDiscovery") {
    LoadNetworkDiscovery(item, fail);
  } else if (key == "deviceQueryCalls" || key == "miniInstallerCalls") {
    // Recorded during a job, as shown after it: not set-up.
  } else {
    // Keys this file does not handle return false for the caller to deal with.
    return false;
  }
  return true;
}

void ShowBidiOutside(Json* out) {
  // Each part is shown only when its fake is installed.
  if (const auto discovery = sim::InstalledNetworkDiscovery()) {
    Json shown = {{"found", discovery->found}};
    if (!discovery->address.empty()) shown["address"] = platform::Utf8(discovery->address);
    (*out)["networkDiscovery"] = shown;
  }
  if (const auto query = sim::InstalledDeviceQuery()) {
    // The machine lock is held while the answers and calls are copied out.
    auto guard = sim::machine().lock();
    Json answers = Json::array();
    for (const auto& [oid, answer] : query->answers) {
      Json a = {
          {"oid", platform::Utf8(oid)}, {"type", answer.type}, {"hex", sim::HexText(answer.bytes)}};
      // A zero status, true flags and a zero openResult are left out, matching the loader's
      // defaults, so the output loads back as the same set-up.
      if (answer.status) a["status"] = answer.status;
      answers.push_back(a);
    }
    Json device = {{"answers", answers}};
    if (!query->sessionInstalled) device["session"] = false;
    if (!query->requestInstalled) device["request"] = false;
    if (query->openResult) device["openResult"] = query->openResult;
    (*out)["deviceQuery"] = device;
    // Shown under its own key, which LoadBidiOutsideKey accepts and ignores on reload.
    if (!query->calls.empty()) (*out)["deviceQueryCalls"] = query->calls;
  }
  if (const auto mini = sim::InstalledMiniInstaller()) {
    (*out)["miniInstaller"] = {
        {"answer", mini->answer}, {"exports", mini->exportsEntries}, {"kill", mini->exportsKill}};
    if (!mini->calls.empty()) {
      Json calls = Json::array();
      for (const auto& c : mini->calls)
        calls.push_back(
            {{"entry", c.entry}, {"printer", c.printer}, {"second", c.second}, {"third", c.third}});
      (*out)["miniInstallerCalls"] = calls;
    }
  }
}

}  // namespace host
