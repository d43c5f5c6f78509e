/*
 * Tests how a queue's port is classified and how a device address and a model name are found for
 * it, all on a simulated machine. The port kind comes from a name table and the port name from the
 * printer's information. Depending on the port, the address comes from the print monitors' port
 * keys, from a device inquiry over IEEE 1394 or from a network discovery component. Model names
 * come from printer data values named by the address or the port. A last test records the current
 * user's identifier in a shared file when a restricted-user identifier is set.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "decoration/port_address.h"
#include "decoration/port_facts.h"
#include "decoration/port_kind.h"
#include "decoration/restricted_user.h"
#include "platform/files.h"
#include "platform/sim/network_discovery_fake.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"
#include "settings/environment.h"
#include "support/sim_fixture.h"

namespace {

// Registry key holding each print monitor's Ports subkeys, which the address lookup walks.
constexpr const char16_t* kMonitors = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
// Device class key under which the IEEE 1394 devices, their port numbers and their symbolic links
// are registered.
constexpr const char16_t* k1394 =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

class PortDiscoveryTest : public SimTest {
 protected:
  // Closes every handle Queue opened before the base tear-down runs.
  void TearDown() override {
    for (HANDLE h : open_) ClosePrinter(h);
    SimTest::TearDown();
  }
  // Adds the printer Office with the given port (and a server name when it is a connection), opens
  // it, and keeps the handle for TearDown.
  HANDLE Queue(std::u16string port, std::u16string server = u"") {
    sim::PrinterConfig c;
    c.name = u"Office";
    c.portName = std::move(port);
    c.serverName = std::move(server);
    sim::machine().AddPrinter(c);
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(u"Office", &h, nullptr));
    open_.push_back(h);
    return h;
  }
  // Writes a text value under the printer's driver data key, where model names and the network
  // address flag are read.
  static void Data(const char16_t* name, std::u16string_view text) {
    sim::machine().SetPrinterValue(u"Office", kPrinterDriverDataKey, name, REG_SZ,
                                   sim::SzBytes(text));
  }
  // Writes a text value under a monitor's port key, where FindPortAddress reads the IPv4, IPv6,
  // host name and printer ID values.
  static void PortValue(const char16_t* monitor, const char16_t* port, const char16_t* name,
                        std::u16string_view text) {
    const std::u16string path = std::u16string(kMonitors) + u"\\" + monitor + u"\\Ports\\" + port;
    sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, path, name, REG_SZ, sim::SzBytes(text));
  }
  std::vector<HANDLE> open_;
};

TEST_F(PortDiscoveryTest, PortKindTableFirstMatchWins) {
  struct Case {
    const char16_t* port;
    kv::PortKind kind;
  } cases[] = {
      {u"LPT1:", kv::kLpt1},
      {u"lpt2:", kv::kLpt2},
      {u"LPT3:", kv::kLpt3},
      {u"usb001", kv::kUsbPort},
      {u"DOT4_001", kv::kDot4Port},
      {u"FILE:", kv::kFilePort},
      {u"C:\\out.prn", kv::kDrivePath},
      {u"Ne01:", kv::kOtherPort},
      {u"USB FILE:", kv::kUsbPort},
      {u"LPT1:FILE:", kv::kLpt1},
      {u"", kv::kOtherPort},
  };
  // Matching ignores case and the first table entry that matches wins. So USB FILE: counts as USB
  // and LPT1:FILE: as LPT1, though both also hold FILE:. An empty name falls through to other.
  for (const auto& c : cases) EXPECT_EQ(kv::PortKindOf(c.port), c.kind);
  // Only the first 255 characters are looked at.
  EXPECT_EQ(kv::PortKindOf(std::u16string(255, u'x') + u"USB"), kv::kOtherPort);
}

TEST_F(PortDiscoveryTest, PortNameOfLocalQueueAndConnection) {
  // On a local queue the port name comes back as stored, and an IP_ port is of the other kind.
  EXPECT_EQ(kv::GetPortName(Queue(u"IP_192.0.2.7")), u"IP_192.0.2.7");
  EXPECT_EQ(kv::GetPortKind(open_.back()), kv::kOtherPort);
  sim::machine().Reset();
  open_.clear();
  // For a connection the port name is still the queue's own port, not the server path.
  HANDLE connection = Queue(u"USB002", u"\\\\server");  // level 5 names \\server\Office
  EXPECT_EQ(kv::GetPortName(connection), u"USB002");
  EXPECT_EQ(kv::GetPortKind(connection), kv::kUsbPort);
  sim::machine().Reset();
  open_.clear();
  // A port name of 260 characters is too long to be returned, and a null handle gives no name.
  EXPECT_EQ(kv::GetPortName(Queue(std::u16string(260, u'P'))), std::nullopt);
  EXPECT_EQ(kv::GetPortName(nullptr), std::nullopt);
}

TEST_F(PortDiscoveryTest, NetworkAddressFlagByConnectionAndPlatformVersion) {
  struct Case {
    const char16_t* value;  // null: unset
    bool connection;
    DWORD major, minor;
    bool expected;
  } cases[] = {
      {u"192.0.2.7,0", false, 5, 0, true},   {u"192.0.2.7,1", false, 10, 0, true},
      {u"192.0.2.7,1", false, 5, 1, true},   {u"192.0.2.7,1", false, 5, 0, false},
      {u"192.0.2.7,1", true, 5, 0, true},    {u"192.0.2.7", false, 10, 0, false},
      {u"192.0.2.7,2", false, 10, 0, false}, {u",1", false, 10, 0, false},
      {nullptr, false, 10, 0, false},
  };
  // The value is an address, a comma and a flag. Flag 0 is accepted on any version; flag 1 is
  // accepted on 5.1 or 10.0, or on a connection. A missing comma, a flag of 2, an empty address or
  // no value at all gives false.
  for (const auto& c : cases) {
    sim::machine().Reset();
    // The environment is reset with the machine before each case, since the platform version
    // changes from case to case.
    kv::ResetEnvironmentForTesting();
    open_.clear();
    sim::machine().SetVersion({c.major, c.minor, 1000, 1});
    HANDLE h = Queue(u"IP_1", c.connection ? u"\\\\server" : u"");
    if (c.value) Data(u"VXEWSIPAddress", c.value);
    EXPECT_EQ(kv::HasNetworkAddress(h), c.expected)
        << (c.value ? "set" : "unset") << " " << c.connection << " " << c.major << "." << c.minor;
    ClosePrinter(h);
  }
  open_.clear();
}

TEST_F(PortDiscoveryTest, ModelNameOfIppPortIsStoredUnderTheDeviceAddress) {
  HANDLE h = Queue(u"http://printer/ipp");
  auto fake = sim::InstallNetworkDiscovery();
  fake->address = u"192.0.2.7";
  Data(u"192.0.2.7", u"KV-LASER 4200");
  // For a URL port the discovery component is asked for the device address, and the model is the
  // printer data value named by that address.
  auto model = kv::GetModelName(h);
  ASSERT_TRUE(model);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model->data())), u"KV-LASER 4200");
  ASSERT_EQ(fake->asked.size(), 1u);
  EXPECT_EQ(fake->asked[0].second, u"http://printer/ipp");
  EXPECT_EQ(fake->liveObjects, 0) << "the component is released";
  EXPECT_EQ(sim::machine().Com().liveTaskBlocks, 0) << "the address text is freed";

  // Without that value the cached device value answers.
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData\\BidiCache", u"MODEL_NAME", REG_SZ,
                                 sim::SzBytes(u"KV-CACHED"));
  // With a new address that has no value, the BidiCache MODEL_NAME value answers instead.
  fake->address = u"192.0.2.8";
  model = kv::GetModelName(h);
  ASSERT_TRUE(model);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model->data())), u"KV-CACHED");

  // No address from the component: the port name itself is the value name.
  fake->found = 0;
  // With no address found, the value named by the port wins even though the cached MODEL_NAME is
  // still set.
  Data(u"http://printer/ipp", u"BY-PORT");
  model = kv::GetModelName(h);
  ASSERT_TRUE(model);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model->data())), u"BY-PORT");
}

TEST_F(PortDiscoveryTest, ModelNameWithoutTerminatorComesBackTerminated) {
  HANDLE h = Queue(u"Ne01:");
  // Two UTF-16 units with no terminating zero, stored as binary.
  const BYTE raw[] = {'K', 0, 'V', 0};  // no terminator stored
  sim::machine().SetPrinterValue(u"Office", kPrinterDriverDataKey, u"Ne01:", REG_BINARY, raw);
  auto model = kv::GetModelName(h);
  ASSERT_TRUE(model);
  // Six bytes: the four stored bytes plus the two-byte terminator the reader appends.
  ASSERT_EQ(model->size(), 6u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model->data())), u"KV");
  // Read within 520 bytes: longer values are not model names.
  for (const size_t units : {259u, 260u, 261u}) {
    // 259 and 260 units (518 and 520 bytes) fit the read, while 261 units need 522 bytes and are
    // not taken as a model name.
    const std::u16string name(units, u'M');
    const std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(name.data()),
                                  reinterpret_cast<const BYTE*>(name.data() + units));
    sim::machine().SetPrinterValue(u"Office", kPrinterDriverDataKey, u"Ne01:", REG_BINARY, bytes);
    model = kv::GetModelName(h);
    if (units <= 260) {
      ASSERT_TRUE(model) << units;
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model->data())), name) << units;
    } else {
      EXPECT_EQ(model, std::nullopt) << units;
    }
  }
  sim::machine().Reset();
  open_.clear();
  // With no value stored under the port name there is no model.
  EXPECT_EQ(kv::GetModelName(Queue(u"Ne01:")), std::nullopt);
}

TEST_F(PortDiscoveryTest, PortRegistryGivesIpv4Ipv6WithoutZoneOrHostName) {
  HANDLE h = Queue(u"IP_A");
  // No monitor has an IP_A port yet, so there is no address.
  EXPECT_EQ(kv::FindPortAddress(u"IP_A", h), std::nullopt);
  // A monitor whose port cannot be read is skipped; the next one answers.
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE,
                                  std::u16string(kMonitors) + u"\\A Monitor\\Ports\\IP_A", u"Other",
                                  REG_SZ, sim::SzBytes(u"x"));
  // B Monitor's empty IPAddress falls through to the IPv6 value, whose zone suffix %12 is cut off.
  PortValue(u"B Monitor", u"IP_A", u"IPAddress", u"");
  PortValue(u"B Monitor", u"IP_A", u"IPV6AddressEx", u"fe80::1%12");
  EXPECT_EQ(kv::FindPortAddress(u"IP_A", h), u"fe80::1");
  // Once IPAddress holds text, it is preferred over the IPv6 value.
  PortValue(u"B Monitor", u"IP_A", u"IPAddress", u"192.0.2.9");
  EXPECT_EQ(kv::FindPortAddress(u"IP_A", h), u"192.0.2.9");
  EXPECT_EQ(kv::FindPortAddress(u"ip_a", h), std::nullopt) << "port names compare exactly";

  // The order seen here is IPAddress, then IPv6, then HostName, then VXNetworkPrinterID. With the
  // first two absent or empty and HostName empty, the printer ID answers, and a host name then
  // replaces it.
  PortValue(u"B Monitor", u"IP_B", u"IPAddress", u"");
  PortValue(u"B Monitor", u"IP_B", u"HostName", u"");
  PortValue(u"B Monitor", u"IP_B", u"VXNetworkPrinterID", u"KV-0042");
  EXPECT_EQ(kv::FindPortAddress(u"IP_B", h), u"KV-0042");
  PortValue(u"B Monitor", u"IP_B", u"HostName", u"printer.example");
  EXPECT_EQ(kv::FindPortAddress(u"IP_B", h), u"printer.example");

  // The IPv6 value is read within 259 units like its neighbours: a longer one is passed over.
  PortValue(u"B Monitor", u"IP_B", u"IPV6AddressEx", std::u16string(259, u'f'));
  // A 259-unit IPv6 value is read, and the address comes back kPortAddressChars long; at 260 units
  // the value is skipped and HostName answers.
  EXPECT_EQ(kv::FindPortAddress(u"IP_B", h), std::u16string(kv::kPortAddressChars, u'f'));
  PortValue(u"B Monitor", u"IP_B", u"IPV6AddressEx", std::u16string(260, u'f'));
  EXPECT_EQ(kv::FindPortAddress(u"IP_B", h), u"printer.example");

  // Local ports have none; a cluster printer keeps its ports elsewhere.
  for (const char16_t* local : {u"FILE:", u"LPT1:", u"COM4:", u"USB001"})
    EXPECT_EQ(kv::FindPortAddress(local, h), std::nullopt);
  // With ClusterPrinter set to 1 in the printer data, even IP_A, which has an address, gets none.
  sim::machine().SetPrinterValue(u"Office", kPrinterDriverDataKey, u"ClusterPrinter", REG_DWORD,
                                 sim::DwordBytes(1));
  EXPECT_EQ(kv::FindPortAddress(u"IP_A", h), std::nullopt);
}

TEST_F(PortDiscoveryTest, Ieee1394InquiryAddressNeedsFortyReplyBytes) {
  // The port 1394_3 is split into base name 1394_ and number 3, matched against a device's Base
  // Name and Port Number, and that device is opened through its SymbolicLink.
  HANDLE h = Queue(u"1394_3");
  const std::u16string link = u"\\\\?\\SBP2#KV&LASER#1";
  const std::u16string device = std::u16string(k1394) + u"\\##?#SBP2#KV#1";
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, device + u"\\#\\Device Parameters",
                                  u"Base Name", REG_SZ, sim::SzBytes(u"1394_"));
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, device + u"\\#\\Device Parameters",
                                  u"Port Number", REG_DWORD, sim::DwordBytes(3));
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, device + u"\\#", u"SymbolicLink", REG_SZ,
                                  sim::SzBytes(link));
  std::vector<BYTE> reply(40, 0);
  // The last four of the 40 reply bytes become the dotted address, so bytes 36 to 39 give
  // 192.0.2.44.
  reply[36] = 192, reply[37] = 0, reply[38] = 2, reply[39] = 44;
  sim::machine().Devices().devices[link].inquiryReply = reply;

  EXPECT_EQ(kv::FindPortAddress(u"1394_3", h), u"192.0.2.44");
  const auto& asked = sim::machine().Devices().devices[link];
  // The lookup sends exactly this command block with a 512-byte reply buffer, and closes the
  // device afterwards.
  EXPECT_EQ(asked.lastCdb, (std::vector<BYTE>{0x12, 0, 0, 0, 0x20, 0}));
  EXPECT_EQ(asked.lastBufferSize, 512u);
  EXPECT_TRUE(sim::machine().Devices().open.empty()) << "the device is closed";

  // Each following case leaves one step unmet: no device on port 4, no number after the base name,
  // a reply one byte short of 40, address bytes that are all zero, or a failed request.
  EXPECT_EQ(kv::FindPortAddress(u"1394_4", h), std::nullopt) << "no device on port 4";
  EXPECT_EQ(kv::FindPortAddress(u"1394_", h), std::nullopt) << "no number";
  sim::machine().Devices().devices[link].inquiryReply.resize(39);
  EXPECT_EQ(kv::FindPortAddress(u"1394_3", h), std::nullopt) << "a short reply";
  sim::machine().Devices().devices[link].inquiryReply.assign(64, 0);
  EXPECT_EQ(kv::FindPortAddress(u"1394_3", h), std::nullopt) << "four zero bytes";
  sim::machine().Devices().devices[link].inquiryReply = reply;
  sim::machine().Devices().devices[link].failure = ERROR_INVALID_FUNCTION;
  EXPECT_EQ(kv::FindPortAddress(u"1394_3", h), std::nullopt) << "the request fails";
}

TEST_F(PortDiscoveryTest, DiscoveryComponentMissingOrNotFindingGivesNoAddress) {
  // This port is resolved through the network discovery component; with none installed there is no
  // address.
  HANDLE h = Queue(u"WSD-1234");
  EXPECT_EQ(kv::FindPortAddress(u"WSD-1234", h), std::nullopt) << "not installed";
  auto fake = sim::InstallNetworkDiscovery();
  // Nothing found and a failed address request both give no address, even though the fake holds
  // one.
  fake->found = 0;
  fake->address = u"192.0.2.1";
  EXPECT_EQ(kv::FindPortAddress(u"WSD-1234", h), std::nullopt);
  fake->found = 1;
  fake->addressResult = E_FAIL;
  EXPECT_EQ(kv::FindPortAddress(u"WSD-1234", h), std::nullopt);
  fake->addressResult = S_OK;
  EXPECT_EQ(kv::FindPortAddress(u"WSD-1234", h), u"192.0.2.1");
  ASSERT_FALSE(fake->asked.empty());
  // The component is asked with the printer's name and the port name.
  EXPECT_EQ(fake->asked.back(),
            (std::pair<std::u16string, std::u16string>{u"Office", u"WSD-1234"}));
  EXPECT_EQ(fake->liveObjects, 0);
  EXPECT_EQ(sim::machine().Com().liveTaskBlocks, 0);
}

TEST_F(PortDiscoveryTest, RestrictedUserIsWrittenOnceAndLinksAreLeftAlone) {
  HANDLE h = Queue(u"IP_1");
  const std::u16string folder = sim::machine().CommonDocumentsDirectory() + u"\\Corvantis";
  const std::u16string file = folder + u"\\UserSid.ini";
  // Without the VXRestrictedUserGuid value under VXPresetRoot nothing is recorded and no file is
  // created.
  kv::RecordRestrictedUser(h);  // no identifier: nothing
  EXPECT_EQ(sim::machine().FileBytes(file), std::nullopt);

  const char16_t* guid = u"{6F1C0C4B-0000-4000-8000-00000000A001}";
  sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                 sim::SzBytes(guid));
  // With the value set, the user's SID is written as SID=1 to UserSid.ini in a folder under the
  // common documents directory, and that folder is created.
  kv::RecordRestrictedUser(h);
  const auto first = sim::machine().FileBytes(file);
  ASSERT_TRUE(first);
  const std::string sid = platform::Utf8(sim::machine().User().account.user.sid);
  EXPECT_NE(first->find(sid + "=1"), std::string::npos) << *first;
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

  // A second run finds the entry and leaves the file exactly as it was.
  const std::string host = platform::HostPath(file);
  // Text appended by hand must survive a second run, which finds the SID already present and does
  // not rewrite the file.
  sim::machine().PutFile(file, *first + "; untouched\r\n");
  kv::RecordRestrictedUser(h);
  EXPECT_EQ(sim::machine().FileBytes(file), *first + "; untouched\r\n");

  // A link in the file's place is not followed.
  const std::u16string target = sim::machine().CommonDocumentsDirectory() + u"\\elsewhere.ini";
  sim::machine().PutFile(target, "");
  std::remove(host.c_str());
  // The file is replaced by a symbolic link to another file, and the run must leave that target
  // empty.
  ASSERT_EQ(symlink(platform::HostPath(target).c_str(), host.c_str()), 0);
  kv::RecordRestrictedUser(h);
  EXPECT_EQ(sim::machine().FileBytes(target), "");
}

}  // namespace
