// The bidirectional components of a machine description: loaded into the machine, shown back
// the same way, and mistakes named by their path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/describe/machine_description.h"
#include "platform/sim/device_query_fake.h"
#include "platform/sim/mini_installer_fake.h"
#include "platform/sim/network_discovery_fake.h"
#include "support/sim_fixture.h"

namespace {

using nlohmann::json;

// Each test reuses one MachineSetup across loads, and each failing load fills the error string.
class MachineBidiTest : public SimTest {
 protected:
  host::MachineSetup setup;
  std::string error;
};

TEST_F(MachineBidiTest, ComponentsLoadAndShowBack) {
  // Uses all three outside components; the round trip at the end needs DescribeMachine to show
  // every key given here, including values such as found 0.
  const json outside = {{"networkDiscovery", {{"found", 0}, {"address", "192.0.2.9"}}},
                        {"miniInstaller", {{"answer", 2}, {"exports", true}, {"kill", false}}},
                        {"deviceQuery",
                         {{"answers",
                           {{{"oid", "1.2.3"}, {"type", 4}, {"hex", "0115414243"}},
                            {{"oid", "1.2.4"}, {"type", 2}, {"hex", "03000000"}, {"status", 5}}}},
                          {"request", false},
                          {"openResult", -2147467259}}}};
  // The components sit under an "outside" key of a whole description, which is passed as dumped
  // text.
  ASSERT_TRUE(host::LoadMachineDescription(json{{"outside", outside}}.dump(), &setup, &error))
      << error;
  const auto device = sim::InstalledDeviceQuery();
  ASSERT_NE(device, nullptr);
  // The hex form is stored as raw bytes, and matching it against sim::DeviceText("ABC") ties it to
  // the encoding the text form produces.
  EXPECT_EQ(device->answers.at(u"1.2.3").bytes, sim::DeviceText("ABC").bytes);
  EXPECT_EQ(device->answers.at(u"1.2.4").status, 5);
  EXPECT_FALSE(device->requestInstalled);
  ASSERT_NE(sim::InstalledMiniInstaller(), nullptr);
  EXPECT_EQ(sim::InstalledMiniInstaller()->answer, 2u);
  ASSERT_NE(sim::InstalledNetworkDiscovery(), nullptr);
  EXPECT_EQ(sim::InstalledNetworkDiscovery()->found, 0u);
  EXPECT_EQ(json::parse(host::DescribeMachine(setup).dump())["outside"], outside);

  // The text forms of an answer.
  const json forms = {
      {"deviceQuery",
       {{"answers", {{{"oid", "1"}, {"text", "AB"}}, {{"oid", "2"}, {"utf16", "AB"}}}}}}};
  ASSERT_TRUE(host::LoadMachineDescription(json{{"outside", forms}}.dump(), &setup, &error));
  // The text form gives the bytes 1 and 21 and then the characters with no terminator. The utf16
  // form gives 2 and 78, then little-endian code units and a two-byte zero.
  EXPECT_EQ(sim::InstalledDeviceQuery()->answers.at(u"1").bytes,
            (std::vector<BYTE>{1, 21, 'A', 'B'}));
  EXPECT_EQ(sim::InstalledDeviceQuery()->answers.at(u"2").bytes,
            (std::vector<BYTE>{2, 78, 'A', 0, 'B', 0, 0, 0}));
  // A machine without them shows none.
  ASSERT_TRUE(host::LoadMachineDescription("{}", &setup, &error));
  // An empty description leaves out the whole outside key, not just its contents.
  EXPECT_FALSE(json::parse(host::DescribeMachine(setup).dump()).contains("outside"));
}

TEST_F(MachineBidiTest, MistakesNameTheirPath) {
  struct Case {
    const char* outside;
    const char* error;
  } cases[] = {
      {R"({"deviceQuery": {"answers": [{"oid": "1", "hex": "0g"}]}})",
       "$.outside[\"deviceQuery.answers[0].hex\"]: expected pairs of hex digits"},
      {R"({"deviceQuery": {"answers": [{"hex": "00"}]}})",
       "$.outside[\"deviceQuery.answers[0].oid\"]: expected"},
      {R"({"deviceQuery": {"answers": [{"oid": "1", "text": "a", "hex": "00"}]}})",
       "$.outside[\"deviceQuery.answers[0]\"]: expected one of"},
      {R"({"deviceQuery": {"answers": [{"oid": "1", "type": 256}]}})",
       "$.outside[\"deviceQuery.answers[0].type\"]: expected an integer from 0 to 255"},
      {R"({"deviceQuery": {"sessions": true}})",
       "$.outside[\"deviceQuery.sessions\"]: unknown key"},
      {R"({"miniInstaller": {"answer": -1}})",
       "$.outside[\"miniInstaller.answer\"]: expected an integer"},
      {R"({"miniInstaller": true})", "$.outside.miniInstaller: expected an object"},
      {R"({"networkDiscovery": {"found": 2}})",
       "$.outside[\"networkDiscovery.found\"]: expected an integer"},
  };
  for (const auto& c : cases) {
    // Wraps each fragment into a full description.
    const std::string text = std::string(R"({"outside": )") + c.outside + "}";
    EXPECT_FALSE(host::LoadMachineDescription(text, &setup, &error)) << c.outside;
    // A find rather than a prefix test. A wrong value inside a component is named as
    // $.outside["dotted.path"], while a wrong component itself is named as
    // $.outside.miniInstaller.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
