/*
 * Loads JSON machine descriptions into the simulated machine and checks four things: the default's
 * effects, that each mistake is reported with the JSON path of the offending value, that
 * describing a loaded machine gives back the same JSON, and that the kvrend machine command
 * reports those paths with its exit codes. LoadMachineDescription fills the fixture's setup and
 * error, and DescribeMachine reads setup together with the machine's state. A description must
 * therefore be loaded before it is described.
 */
#include "host/machine_description.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/environment_vars.h"
#include "platform/sim/machine.h"
#include "platform/user.h"
#include "support/sim_fixture.h"

namespace {

using nlohmann::json;

class MachineDescriptionTest : public SimTest {
 protected:
  // Feature values from the description land here, and DescribeMachine reads them back.
  host::MachineSetup setup;
  std::string error;
};

TEST_F(MachineDescriptionTest, DefaultLoadsIntoTheMachine) {
  ASSERT_TRUE(host::LoadMachineDescription(host::DefaultMachineDescription(), &setup, &error))
      << error;
  EXPECT_TRUE(sim::machine().HasPrinter(u"KV LaserPrint 4250 PS"));
  const auto guid = sim::machine().PrinterValueAt(u"KV LaserPrint 4250 PS", u"VXPresetRoot",
                                                  u"VXRestrictedUserGuid");
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->type, REG_SZ);
  EXPECT_EQ(guid->data, sim::SzBytes(u"{6F1C2A44-93B0-4D5E-8E1A-2C7B5D0F9A31}"));
  // A buffer of 16 UTF-16 units. size holds its capacity going in and is rewritten by the call.
  WCHAR name[16];
  DWORD size = 16;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"jdoe");
  EXPECT_EQ(sim::machine().EnvironmentVariable(u"sessionname"), u"Console");
  EXPECT_EQ(sim::machine().Version().major, 10u);
  EXPECT_TRUE(sim::machine().RegistryValueAt(
      HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
      u"DefaultDomainName"));
  // Features keep string values only; the error table rejects a boolean.
  EXPECT_EQ(setup.features.at("ProductClass"), "VXLaser");
  EXPECT_EQ(setup.features.at("JobRetention"), "Installed");
}

TEST_F(MachineDescriptionTest, MistakesNameTheirPath) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"queue": {"name": 5}})", "$.queue.name: expected a string"},
      {R"({"bogus": 1})", "$.bogus: unknown key"},
      {R"({"queue": {}})", "$.queue: missing key \"name\""},
      {R"({"queue": {"name": "Q", "printerData": [{"key": "K", "name": "N", "type": "REG_DWORD",
          "data": -1}]}})",
       "$.queue.printerData[0].data: expected an unsigned 32-bit number"},
      {R"({"queue": {"name": "Q", "printerData": [{"key": "K", "name": "N", "type": "REG_SZX",
          "data": ""}]}})",
       "$.queue.printerData[0].type: unknown value type \"REG_SZX\""},
      {R"({"registry": [{"hive": "HKLM", "key": "x"}]})", "$.registry[0].hive: unknown hive"},
      {R"({"registry": [{"hive": "HKEY_USERS", "key": "x", "type": "REG_BINARY", "name": "b",
          "data": "0g"}]})",
       "$.registry[0].data: expected hexadecimal digits"},
      {R"({"user": {"groups": [{"nam": "x"}]}})", "$.user.groups[0].nam: unknown key"},
      {R"({"user": {"uiLanguage": 70000}})", "$.user.uiLanguage: expected an unsigned 16-bit"},
      {R"({"process": {"version": {"major": "10"}}})", "$.process.version.major: expected an"},
      {R"({"process": {"environment": {"NWUSERNAME": "x"}}})",
       "$.process.environment.NWUSERNAME: give the NetWare user name as user.nwUserName"},
      {R"({"files": [{"path": "relative.txt", "text": ""}]})", "$.files[0].path: expected an"},
      {R"({"features": {"Duplex": true}})", "$.features.Duplex: expected a string"},
      {R"({"queue": )", "$: not valid JSON"},
      {R"([1, 2])", "$: expected an object"},
  };
  for (const auto& c : cases) {
    // error and setup are reused across rows, so error is cleared so that the prefix check sees
    // only this row's message.
    error.clear();
    EXPECT_FALSE(host::LoadMachineDescription(c.text, &setup, &error)) << c.text;
    // A prefix test: each message begins with the JSON path, as in $.queue.name.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // Checked after every failed row, so no printer from a rejected description remains in the
    // machine.
    EXPECT_TRUE(sim::machine().PrinterNames().empty()) << "a failed load leaves a fresh machine";
  }
}

TEST_F(MachineDescriptionTest, DefaultRoundTripsExactly) {
  ASSERT_TRUE(host::LoadMachineDescription(host::DefaultMachineDescription(), &setup, &error));
  // Both sides are parsed, so key order and spacing do not affect the comparison.
  EXPECT_EQ(json::parse(host::DescribeMachine(setup).dump()),
            json::parse(host::DefaultMachineDescription()));
}

TEST_F(MachineDescriptionTest, OddMachineStateRoundTrips) {
  ASSERT_TRUE(
      host::LoadMachineDescription(R"({"user": {"nwUserName": "NWJANE"}})", &setup, &error));
  // A REG_SZ without its terminating zero, and three bytes under REG_DWORD, which normally holds
  // four. Both must come back byte for byte.
  const std::vector<BYTE> unterminated = {'C', 0, 'O', 0};
  const std::vector<BYTE> odd = {1, 2, 3};
  auto& m = sim::machine();
  m.SetRegistryValue(HKEY_LOCAL_MACHINE, u"A\\B", u"Unterminated", REG_SZ, unterminated);
  m.SetRegistryValue(HKEY_LOCAL_MACHINE, u"A\\B", u"Odd", REG_DWORD, odd);
  // An empty value name holding a REG_MULTI_SZ list.
  m.SetRegistryValue(HKEY_CURRENT_USER, u"M", u"", REG_MULTI_SZ,
                     sim::MultiSzBytes({u"one", u"zwei"}));
  m.SetRegistryValue(HKEY_CURRENT_USER, u"M", u"Q", REG_QWORD, std::vector<BYTE>(8, 0xFF));
  // A type number that is none of the named REG_ types. The check after the round trip expects it
  // kept as 0x1234.
  m.SetRegistryValue(HKEY_USERS, u"T", u"Strange", 0x1234, odd);
  {
    // The lock is held only around CreateKey's direct work on the hive and is released at the
    // closing brace.
    auto guard = m.lock();
    sim::CreateKey(m.Hive(HKEY_LOCAL_MACHINE), u"Empty\\Volatile", true, nullptr, nullptr);
  }
  m.PutFile(u"C:\\Windows\\vxmnwun.ini", "[NWUSERNAME]\r\nNOVELL=1\r\n");
  // The length is given because of the embedded zero byte, which would otherwise end the string
  // there.
  m.PutFile(u"C:\\Data\\blob.bin", std::string("\xff\x00\xfe", 3));
  sim::PrinterConfig q2;
  q2.name = u"Q2";
  m.AddPrinter(q2);
  m.SetPrinterValue(u"Q2", u"PrinterDriverData", u"B", REG_BINARY, odd);

  // Describe, load that description back, and describe again: the second result must equal the
  // first.
  const json first = json::parse(host::DescribeMachine(setup).dump());
  ASSERT_TRUE(host::LoadMachineDescription(first.dump(), &setup, &error)) << error;
  EXPECT_EQ(json::parse(host::DescribeMachine(setup).dump()), first);
  EXPECT_EQ(m.RegistryValueAt(HKEY_LOCAL_MACHINE, u"A\\B", u"Unterminated")->data, unterminated);
  EXPECT_EQ(m.RegistryValueAt(HKEY_USERS, u"T", u"Strange")->type, 0x1234u);
  EXPECT_TRUE(m.RegistryKeyIsVolatile(HKEY_LOCAL_MACHINE, u"Empty\\Volatile"));
  EXPECT_EQ(m.FileBytes(u"C:\\Data\\blob.bin"), std::string("\xff\x00\xfe", 3));
  // The nwUserName loaded at the start comes back as the NWUSERNAME variable. The error table
  // rejects setting that variable directly under process.environment.
  EXPECT_EQ(m.EnvironmentVariable(u"NWUSERNAME"), u"NWJANE");
  EXPECT_EQ(m.PrinterValueAt(u"Q2", u"PrinterDriverData", u"B")->data, odd);
}

// The command: exit 1 with the path for a wrong description, 2 for a usage error.
TEST(MachineCommandTest, CheckReportsThePath) {
  // A queue whose attributes value is a string, which the loader rejects with the path
  // $.queue.attributes.
  const std::string file = ::testing::TempDir() + "kvrend-bad-machine.json";
  std::ofstream(file) << R"({"queue": {"name": "Q", "attributes": "x"}})";
  struct Case {
    std::string args;
    int status;
    std::string output;
  } cases[] = {
      {"machine check --machine " + file + " 2>&1", 1, "$.queue.attributes: expected an"},
      {"machine check --queue " + file + " 2>&1", 1, "$.queue.attributes: expected an"},
      {"machine check 2>&1", 0, "queue:    KV LaserPrint 4250 PS on port IP_192.168.10.25"},
      {"machine frobnicate 2>&1", 2, "expected 'check' or 'show'"},
      {"machine check a b 2>&1", 2, "unexpected argument 'b'"},
  };
  // Both --machine and --queue read the file and exit 1 with the path. Without a file, check
  // prints the default machine's queue and exits 0.
  for (const auto& c : cases) {
    // Each row's args end in 2>&1, so error messages reach the pipe along with normal output.
    FILE* p = popen((std::string(KVREND_BIN_DIR) + "/kvrend " + c.args).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), p)) > 0) out.append(chunk, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_NE(out.find(c.output), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
