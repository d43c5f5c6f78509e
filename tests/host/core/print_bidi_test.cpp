// A whole job on a queue whose driver has the bidirectional components: the device's serial
// number reaches the usage record, and the machine shows the recorded calls and VXSTSSTR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

// Loads the default queue example and adds the six bidirectional component files to the installed
// driver's dependent files. It then scripts three device query answers: the caller's serial number
// answer under a fixed oid, a fixed hex answer, and a localisation value that is 3 when
// localisation is 3 and 1 for any other number.
nlohmann::json BidiMachine(const nlohmann::json& serialAnswer, int localisation) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  machine["queue"]["dataWriteNeedsAdmin"] = false;
  auto& files = machine["queue"]["installedDriver"]["dependentFiles"];
  for (const char* name :
       {"kvbproPS.dll", "kvbpro.exe", "kvbmiapi.dll", "Kvboidps.dll", "Kvboid.dll", "KVBMINI.DLL"})
    files.push_back(std::string("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + name);
  // Copied so the oid can be added without changing the caller's answer, which gives both serial
  // forms the same oid.
  nlohmann::json serial = serialAnswer;
  serial["oid"] = "1.3.6.1.4.1.77.2.3.9.4.2.1.1.3.3.0";
  machine["outside"]["usageData"] = true;
  machine["outside"]["networkDiscovery"] = {{"found", 1}};
  machine["outside"]["miniInstaller"] = {{"answer", 0}};
  machine["outside"]["deviceQuery"] = {
      {"answers",
       {serial,
        {{"oid", "1.3.6.1.4.1.77.2.3.9.1.1.7.0"}, {"type", 4}, {"hex", "4d46473a4b563b434d44"}},
        {{"oid", "1.3.6.1.2.1.43.5.1.1.10.1"},
         {"type", 2},
         {"hex", localisation == 3 ? "03000000" : "01000000"}}}}};
  return machine;
}

// Writes the machine to a unique temporary file, prints with it and returns the machine written by
// --machine-out. A missing output file gives an empty value, and a malformed one gives a discarded
// value because exceptions are turned off; neither is an object, so each caller's is_object check
// stops the test.
nlohmann::json RunJob(const nlohmann::json& machine, const std::string& tag) {
  const std::string base = UniqueTempPath("bidi_" + tag);
  std::ofstream(base + ".json") << machine.dump();
  const CommandRun run = Kvrend("print --machine " + base + ".json -o " + base + ".prn" +
                                " --machine-out " + base + ".out.json");
  // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
  // void.
  EXPECT_EQ(run.status, 0) << run.out;
  std::ifstream out(base + ".out.json");
  if (!out) return {};
  return nlohmann::json::parse(out, nullptr, false);
}

TEST(PrintBidi, SerialNumberFromTheDeviceReachesTheUsageRecordInBothForms) {
  // The same serial number sent once as plain text and once as UTF-16 must give the same usage
  // record.
  const nlohmann::json forms[] = {{{"type", 4}, {"text", "ABC"}}, {{"type", 4}, {"utf16", "ABC"}}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.dump());
    const nlohmann::json shown = RunJob(BidiMachine(form, 3), "serial");
    ASSERT_TRUE(shown.is_object());
    const auto& outside = shown["outside"];
    ASSERT_TRUE(outside.contains("usageCalls")) << outside.dump();
    EXPECT_EQ(outside["usageCalls"][0], "SetItemText 0 ABC#UnknownModel") << outside.dump();
    const auto& calls = outside["deviceQueryCalls"];
    ASSERT_TRUE(calls.is_array());
    EXPECT_EQ(calls[0], "Open KV LaserPrint 4250 PS");
    int writes = 0;
    // The comparison is a bool, so each SendWrite call adds one.
    for (const auto& c : calls) writes += c == "SendWrite";
    EXPECT_EQ(writes, 2);  // localisation 3: 1 before, 3 after
    ASSERT_EQ(outside["miniInstallerCalls"].size(), 2u);
    EXPECT_EQ(outside["miniInstallerCalls"][1]["entry"], "KillMiniInstaller");
    bool stored = false;
    // The device's hex answer must be stored as REG_BINARY with one zero byte appended.
    for (const auto& v : shown["queue"]["printerData"])
      if (v["name"] == "VXSTSSTR") {
        stored = true;
        EXPECT_EQ(v["type"], "REG_BINARY");
        EXPECT_EQ(v["data"], "4d46473a4b563b434d4400") << v.dump();
      }
    EXPECT_TRUE(stored);
  }
}

// With VXPCompositeUSBGetSerialNumber naming a module and function, the module's answer SN42 is
// used, and the device is never queried, so no deviceQueryCalls are recorded.
TEST(PrintBidi, ANamedSerialNumberModuleIsAskedInsteadOfTheDevice) {
  nlohmann::json machine = BidiMachine({{"type", 4}, {"text", "ABC"}}, 3);
  machine["features"]["VXPCompositeUSBGetSerialNumber"] = "VXSN.DLL_GetSerial";
  machine["outside"]["serialNumberModule"] = {
      {"file", "VXSN.DLL"}, {"function", "GetSerial"}, {"answer", "SN42"}};
  const nlohmann::json shown = RunJob(machine, "module");
  ASSERT_TRUE(shown.is_object());
  EXPECT_EQ(shown["outside"]["usageCalls"][0], "SetItemText 0 SN42#UnknownModel");
  EXPECT_FALSE(shown["outside"].contains("deviceQueryCalls"));
}

// Localisation 1 and no device query at all: the usage record gets the default serial number
// 9999999999.
TEST(PrintBidi, WithoutTheDeviceTheRecordKeepsItsDefault) {
  nlohmann::json machine = BidiMachine({{"type", 4}, {"text", "ABC"}}, 1);
  machine["outside"].erase("deviceQuery");
  const nlohmann::json shown = RunJob(machine, "nodevice");
  ASSERT_TRUE(shown.is_object());
  EXPECT_EQ(shown["outside"]["usageCalls"][0], "SetItemText 0 9999999999#UnknownModel");
}

}  // namespace
