/*
 * Tests the machine description against the simulated machine that SimTest sets up.
 * LoadMachineDescription parses JSON text into a MachineSetup and fills the sim machine: printers,
 * registry, files, spooler, network, resources and directory. DescribeMachine shows that machine
 * back as JSON. The tests check that the default description loads, and that each section answers
 * the Windows call that reads it. They also check that bad input fails with a message starting at
 * its JSON path and leaves no printers, and that odd state written straight into the sim survives
 * describe, load and describe again. The last test runs the machine command through Kvrend and
 * checks its exit status and output.
 */
#include "host/describe/machine_description.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "platform/device_capabilities.h"
#include "platform/directory_service.h"
#include "platform/environment_vars.h"
#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/print_forms.h"
#include "platform/print_jobs.h"
#include "platform/print_ports.h"
#include "platform/print_processors.h"
#include "platform/printer_driver.h"
#include "platform/process.h"
#include "platform/sim/machine.h"
#include "platform/sockets.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"
#include "platform/user.h"
#include "settings/vx_common.h"
#include "support/command_run.h"
#include "support/sim_fixture.h"
#include "support/temp_path.h"

namespace {

using nlohmann::json;

// The queue that the default description installs, opened by the platform-call cases.
constexpr const char16_t* kQueue = u"KV LaserPrint 4250 PS";

std::string Utf8(std::u16string_view text) {
  return platform::Utf8(text);
}

// The two-call pattern of the spooler's listings: size, then data.
std::vector<BYTE> Listing(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call) {
  // Spooler listings are called twice: first with a null buffer to learn the size, then with a
  // buffer of that size.
  DWORD needed = 0;
  // The sizing call reports failure when the buffer is too small, so its result is ignored and
  // only needed is kept.
  call(nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  // A failing data call gives an empty vector rather than a partly filled one.
  if (!call(buffer.data(), needed, &needed)) return {};
  return buffer;
}

// A version string of a file, as the platform's version calls answer it.
std::string VersionString(std::u16string_view file, std::u16string_view name) {
  const std::u16string path(file);
  // A file with no version resource gives size 0, so the empty block leads to "(no version)".
  std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
  if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, block.size(), block.data()))
    return "(no version)";
  LPVOID value = nullptr;
  UINT length = 0;
  // Queries only the 040904b0 string block, so a file whose strings are stored under another
  // translation answers "(no string)".
  const std::u16string query = u"\\StringFileInfo\\040904b0\\" + std::u16string(name);
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length)) return "(no string)";
  // value points into block, so the string is converted while block is still alive.
  return Utf8(static_cast<const char16_t*>(value));
}

class MachineDescriptionTest : public SimTest {
 protected:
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
  // GetUserNameW takes the buffer size in WCHARs and updates it on return.
  WCHAR name[16];
  DWORD size = 16;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"jdoe");
  EXPECT_EQ(sim::machine().EnvironmentVariable(u"sessionname"), u"Console");
  // The default description gives the sim an OS major version of 10.
  EXPECT_EQ(sim::machine().Version().major, 10u);
  EXPECT_TRUE(sim::machine().RegistryValueAt(
      HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
      u"DefaultDomainName"));
  EXPECT_EQ(setup.features.at("ProductClass"), "VXLaser");
  EXPECT_EQ(setup.features.at("JobRetention"), "Installed");
}

// Each spooler, resource and name-service section answers the platform call that reads it.
TEST_F(MachineDescriptionTest, SectionsAnswerThePlatformCalls) {
  ASSERT_TRUE(host::LoadMachineDescription(host::DefaultMachineDescription(), &setup, &error))
      << error;
  // This single handle serves the forms, driver and job cases, and it stays open until every case
  // has run.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(kQueue, &printer, nullptr));
  const std::u16string driverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  // section labels a failure, ask makes the platform calls and flattens their results into one
  // string, and answer is the expected string.
  struct Case {
    const char* section;
    std::function<std::string()> ask;
    std::string answer;
  } cases[] = {
      {"forms",
       [&] {
         DWORD count = 0;
         const auto b = Listing([&](LPBYTE p, DWORD n, LPDWORD need) {
           return EnumFormsW(printer, 1, p, n, need, &count);
         });
         const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(b.data());
         // The fourth of seven forms is A4. Its size is in thousandths of a millimetre, 210000 by
         // 297000, and its imageable bottom equals the height.
         const FORM_INFO_1W& a4 = forms[3];
         return std::to_string(count) + " " + Utf8(a4.pName) + " " + std::to_string(a4.Flags) +
                " " + std::to_string(a4.Size.cx) + "x" + std::to_string(a4.Size.cy) + " " +
                std::to_string(a4.ImageableArea.bottom);
       },
       "7 A4 1 210000x297000 297000"},
      {"ports",
       [&] {
         DWORD count = 0;
         const auto b = Listing([&](LPBYTE p, DWORD n, LPDWORD need) {
           // A null server lists the local ports at level 2. The first is an IP port on TCPMON.DLL
           // and the third is FILE:.
           return EnumPortsW(nullptr, 2, p, n, need, &count);
         });
         const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(b.data());
         return std::to_string(count) + " " + Utf8(ports[0].pPortName) + " " +
                Utf8(ports[0].pMonitorName) + " " + Utf8(ports[2].pPortName);
       },
       "3 IP_192.168.10.25 TCPMON.DLL FILE:"},
      {"printProcessors",
       [&] {
         DWORD count = 0;
         const auto b = Listing([&](LPBYTE p, DWORD n, LPDWORD need) {
           return EnumPrintProcessorDatatypesW(nullptr, u"WinPrint", 1, p, n, need, &count);
         });
         return std::to_string(count) + " " +
                Utf8(reinterpret_cast<const DATATYPES_INFO_1W*>(b.data())[3].pName);
       },
       "5 NT EMF 1.008"},
      {"queue.installedDriver",
       [&] {
         const auto b = Listing([&](LPBYTE p, DWORD n, LPDWORD need) {
           return GetPrinterDriverW(printer, nullptr, 3, p, n, need);
         });
         const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(b.data());
         // pDependentFiles is a list of strings separated by NULs, so skipping the first string
         // and its NUL gives the second entry.
         const char16_t* second =
             d->pDependentFiles + std::u16string_view(d->pDependentFiles).size() + 1;
         return Utf8(d->pDriverPath) + " | " + Utf8(second);
       },
       Utf8(driverDir) + "PSCRIPT5.DLL | " + Utf8(driverDir) + "KVSTRS01.DLL"},
      {"queue.jobs",
       [&] {
         const auto b = Listing(
             [&](LPBYTE p, DWORD n, LPDWORD need) { return GetJobW(printer, 7, 2, p, n, need); });
         const auto* j = reinterpret_cast<const JOB_INFO_2W*>(b.data());
         return Utf8(j->pMachineName) + " " + Utf8(j->pUserName) + " " + Utf8(j->pDocument) + " " +
                Utf8(j->pDatatype) + " " + std::to_string(j->Submitted.wYear) + "-" +
                std::to_string(j->Submitted.wMonth) + "-" + std::to_string(j->Submitted.wDay) +
                " " + std::to_string(j->Submitted.wHour) + " dow " +
                std::to_string(j->Submitted.wDayOfWeek);
       },
       "\\\\WS-JDOE jdoe Quarterly report.docx RAW 2024-3-14 9 dow 4"},
      {"queue.deviceCapabilities",
       [&] {
         // DC_PAPERNAMES writes fixed slots of kCapabilityNameChars, so names[3] is the fourth
         // name. DC_PAPERS writes WORDs through the same LPWSTR parameter, hence the cast.
         WCHAR names[8][kCapabilityNameChars] = {};
         const int n = DeviceCapabilitiesW(kQueue, u"LPT1:", DC_PAPERNAMES, names[0], nullptr);
         WORD papers[8] = {};
         DeviceCapabilitiesW(kQueue, u"LPT1:", DC_PAPERS, reinterpret_cast<LPWSTR>(papers),
                             nullptr);
         // The expected 9 is DMPAPER_A4, at the same index as the name A4.
         return std::to_string(n) + " " + Utf8(names[3]) + " " + std::to_string(papers[3]);
       },
       "7 A4 9"},
      {"resources (version)",
       [&] { return VersionString(driverDir + u"kvstrs01.dll", u"FileDescription"); },
       "KV driver resource strings"},
      {"resources (fixed version)",
       [&] {
         const std::u16string path = driverDir + u"KVREND01.DLL";
         std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
         LPVOID value = nullptr;
         UINT length = 0;
         // The "\\" query returns the root VS_FIXEDFILEINFO block rather than a string.
         if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, block.size(), block.data()) ||
             !VerQueryValueW(block.data(), u"\\", &value, &length))
           return std::string("(none)");
         const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
         char text[32];
         // Prints the high and low halves of the file version as eight hex digits each.
         std::snprintf(text, sizeof(text), "%08x %08x", fixed->dwFileVersionMS,
                       fixed->dwFileVersionLS);
         return std::string(text);
       },
       "00010000 00220000"},
      {"resources (string table)",
       [&] {
         kv::CVXCommon common;
         // The string module is found through the printer handle, and 174 is a string id in that
         // module.
         if (!common.LoadStringModule(printer)) return std::string("(not loaded)");
         WCHAR text[kv::kResourceStringChars];
         kv::CVXCommon::LoadResourceString(common.StringModule(), 174, text);
         return Utf8(text);
       },
       "UNTITLED"},
      {"resources (process image)",
       [&] {
         WCHAR image[MAX_PATH];
         // A null module asks for the path of the process image, which the sim describes as the
         // print spooler service.
         GetModuleFileNameW(nullptr, image, MAX_PATH);
         return VersionString(image, u"FileDescription");
       },
       "Print spooler service"},
      {"hostNames",
       [&] {
         WSADATA data;
         // Asks for Winsock 2.2 before the name lookups; WSACleanup at the end pairs with it.
         WSAStartup(0x0202, &data);
         const ULONG v4 = inet_addr("192.168.10.31");
         // An AF_NETBIOS lookup of an IPv4 address and an AF_INET6 lookup of an IPv6 address each
         // give their own name; an address with no entry gives "-".
         const hostent* host = gethostbyaddr(reinterpret_cast<const char*>(&v4), 4, AF_NETBIOS);
         std::string answer = host ? host->h_name : "-";
         BYTE v6[16];
         inet_pton(AF_INET6, "fd00:10:0:0::31", v6);
         host = gethostbyaddr(reinterpret_cast<const char*>(v6), 16, AF_INET6);
         answer += std::string(" ") + (host ? host->h_name : "-");
         WSACleanup();
         return answer;
       },
       "WS-JDOE ws-jdoe.office.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ask(), c.answer) << c.section;
  ClosePrinter(printer);
}

// Among the cases, print processor names clash regardless of case, job ids must be decimal with no
// leading zero, a version part above 65535 is refused, and 1e400 fails as invalid JSON because it
// is out of range for a double.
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
      {R"({"files": [{"path": "C:\\a.txt", "text": ""}, {"path": "C:\\b\u0000.txt",
          "text": ""}]})",
       "$.files[1].path: holds a NUL character"},
      {R"({"files": [{"path": "C:\\a.txt", "text": ""}, {"path": "C:\\a.txt\\b.txt",
          "text": ""}]})",
       "$.files[1].path: cannot be written: a part of the path is a file"},
      {R"({"files": [{"path": "C:\\Windows", "text": ""}]})",
       "$.files[0].path: cannot be written: a folder or a link is in its place"},
      {R"({"features": {"Duplex": true}})", "$.features.Duplex: expected a string"},
      {R"({"forms": [{"name": "A4", "size": {"width": 210000, "height": "297000"}}]})",
       "$.forms[0].size.height: expected a signed 32-bit number"},
      {R"({"forms": [{"name": "A4", "size": {"width": 210000}}]})",
       "$.forms[0].size: missing key \"height\""},
      {R"({"forms": [{"name": "A4", "flags": 1}]})", "$.forms[0].flags: unknown key"},
      {R"({"forms": [{"name": "A4 210 x 297 mm, the office default"}]})",
       "$.forms[0].name: longer than 31 characters"},
      {R"({"ports": {"": [{"name": 1}]}})", "$.ports[\"\"][0].name: expected a string"},
      {R"({"ports": {"": [{"name": "LPT1:", "monitr": "x"}]}})",
       "$.ports[\"\"][0].monitr: unknown key"},
      {R"({"directory": {"users": {"jdoe": ["Staff"]}}})",
       "$.directory.users.jdoe: expected a key \"DOMAIN/user\""},
      {R"({"directory": {"users": {"OFFICE/a/b": ["Staff"]}}})",
       "$.directory.users[\"OFFICE/a/b\"]: expected a key \"DOMAIN/user\""},
      {R"({"directory": {"users": {"OFFICE/jdoe": ["Staff", 7]}}})",
       "$.directory.users[\"OFFICE/jdoe\"]: expected an array of group names"},
      {R"({"directory": {"groups": {}}})", "$.directory.groups: unknown key"},
      {R"({"printProcessors": {"winprint": "RAW"}})",
       "$.printProcessors.winprint: expected an array"},
      {R"({"printProcessors": {"winprint": [], "WinPrint": []}})",
       "$.printProcessors.WinPrint: given twice"},
      {R"({"queue": {"name": "Q", "installedDriver": {"dependentFiles": ["KVUI0001.DLL"]}}})",
       "$.queue.installedDriver.dependentFiles[0]: expected a full path"},
      {R"({"queue": {"name": "Q", "installedDriver": {"dependentFiles": [""]}}})",
       "$.queue.installedDriver.dependentFiles[0]: expected a non-empty string"},
      {R"({"queue": {"name": "Q", "installedDriver": {"version": "3"}}})",
       "$.queue.installedDriver.version: expected an unsigned 32-bit number"},
      {R"({"queue": {"name": "Q", "installedDriver": {"monitorName": ""}}})",
       "$.queue.installedDriver.monitorName: unknown key"},
      {R"({"queue": {"name": "Q", "jobs": {"7": {"submitted": "2023-02-29T10:00:00Z"}}}})",
       "$.queue.jobs.7.submitted: expected a UTC time"},
      {R"({"queue": {"name": "Q", "jobs": {"7": {"submitted": "2024-03-14 09:41:27"}}}})",
       "$.queue.jobs.7.submitted: expected a UTC time"},
      {R"({"queue": {"name": "Q", "jobs": {"07": {}}}})", "$.queue.jobs.07: expected a decimal"},
      {R"({"queue": {"name": "Q", "jobs": {"7": {"owner": "jdoe"}}}})",
       "$.queue.jobs.7.owner: unknown key"},
      {R"({"queue": {"name": "Q", "deviceCapabilities": {"papers": [70000]}}})",
       "$.queue.deviceCapabilities.papers[0]: expected an unsigned 16-bit number"},
      {R"({"queue": {"name": "Q", "deviceCapabilities": {"paperNames": [
          "A name of a paper that does not fit the sixty-four unit slots of the call"]}}})",
       "$.queue.deviceCapabilities.paperNames[0]: longer than 64 characters"},
      {R"({"queue": {"name": "Q", "deviceCapabilities": {"bins": []}}})",
       "$.queue.deviceCapabilities.bins: unknown key"},
      {R"({"resources": {"C:\\X.DLL": {"version": {"fileVersion": "1.0.34"}}}})",
       "$.resources[\"C:\\\\X.DLL\"].version.fileVersion: expected a version a.b.c.d"},
      {R"({"resources": {"C:\\X.DLL": {"version": {"productVersion": "1.0.65536.0"}}}})",
       "$.resources[\"C:\\\\X.DLL\"].version.productVersion: expected a version"},
      {R"({"resources": {"C:\\X.DLL": {"version": {"translations": ["0409"]}}}})",
       "$.resources[\"C:\\\\X.DLL\"].version.translations[0]: expected a language and code"},
      {R"({"resources": {"C:\\X.DLL": {"stringTables": {"1033": {"70000": "x"}}}}})",
       "$.resources[\"C:\\\\X.DLL\"].stringTables.1033.70000: expected a decimal number up to "
       "65535"},
      {R"({"resources": {"C:\\X.DLL": {"strings": {}}}})",
       "$.resources[\"C:\\\\X.DLL\"].strings: unknown key"},
      {R"({"hostNames": [{"family": "AF_INET", "address": "300.1.1.1", "name": "x"}]})",
       "$.hostNames[0].address: expected an IPv4 or IPv6 address"},
      {R"({"hostNames": [{"family": "AF_IPX", "address": "10.0.0.1", "name": "x"}]})",
       "$.hostNames[0].family: unknown address family \"AF_IPX\""},
      {R"({"hostNames": [{"family": 2, "address": "10.0.0.1", "name": "x", "ttl": 5}]})",
       "$.hostNames[0].ttl: unknown key"},
      {R"({"hostNames": [{"family": 2, "address": "10.0.0.1", "name": "a"},
          {"family": "AF_INET", "address": "10.0.0.1", "name": "b"}]})",
       "$.hostNames[1]: this address is given twice"},
      {R"({"queue": )", "$: not valid JSON"},
      {R"({"queue": 1e400})", "$: not valid JSON"},
      {R"([1, 2])", "$: expected an object"},
  };
  // Clearing error first means the prefix check sees only this load's message.
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(host::LoadMachineDescription(c.text, &setup, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // Even a case whose queue part was valid before the error must leave no printers behind.
    EXPECT_TRUE(sim::machine().PrinterNames().empty()) << "a failed load leaves a fresh machine";
  }
}

// The directory service's users and their groups, and, once a job opened an object there,
// what it asked for; the shown section loads again as the same users.
TEST_F(MachineDescriptionTest, DirectorySectionShowsUsersAndOpens) {
  // The non-ASCII group name must come back byte for byte in UTF-8.
  const char* text = R"({"directory": {"users": {"OFFICE/jdoe": ["Staff", "Équipe"]}}})";
  ASSERT_TRUE(host::LoadMachineDescription(text, &setup, &error)) << error;
  EXPECT_EQ(host::DescribeMachine(setup)["directory"].dump(),
            R"({"users":{"OFFICE/jdoe":["Staff","Équipe"]}})");
  IADsUser* user = nullptr;
  // The path's case differs from "OFFICE/jdoe", and the open still succeeds. The flags come back
  // as 4, the value of ADS_READONLY_SERVER.
  ASSERT_EQ(ADsOpenObject(u"WinNT://office/JDOE", nullptr, nullptr, ADS_READONLY_SERVER,
                          &IID_IADsUser, reinterpret_cast<void**>(&user)),
            S_OK);
  ASSERT_NE(user, nullptr);
  user->Release();
  // Only after an open does the directory section gain an "opens" array, which records the path,
  // flags and interface that were asked for.
  const auto shown = host::DescribeMachine(setup);
  EXPECT_EQ(shown["directory"]["opens"].dump(),
            R"([{"path":"WinNT://office/JDOE","flags":4,"interface":"IADsUser",)"
            R"("ownCredentials":true}])");
  // Loading text that includes opens is accepted, and the machine described afterwards shows the
  // users but no opens.
  ASSERT_TRUE(host::LoadMachineDescription(shown.dump(), &setup, &error)) << error;
  EXPECT_EQ(host::DescribeMachine(setup)["directory"].dump(),
            R"({"users":{"OFFICE/jdoe":["Staff","Équipe"]}})");
}

TEST_F(MachineDescriptionTest, FileEntriesTheMachineCannotHoldAreErrors) {
  // One byte over the 255-byte limit for a single path part.
  const std::string longPart(256, 'e');
  std::string deep = "C:";
  while (deep.size() < 900) deep += "\\\\d";
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {"C:\\\\ok\\\\" + longPart + "\\\\f.txt", "a part of the path is longer than 255 bytes"},
      {"C:\\\\" + longPart, "a part of the path is longer than 255 bytes"},
      {deep + "\\\\f.txt", "longer than 259 characters"},
  };
  for (const auto& c : cases) {
    // Each bad path is the second entry after a valid one, so the error names files[1].
    const std::string text = R"({"files": [{"path": "C:\\x.txt", "text": "a"}, {"path": ")" +
                             c.path + R"(", "text": "b"}]})";
    error.clear();
    EXPECT_FALSE(host::LoadMachineDescription(text, &setup, &error)) << c.path;
    // Exact equality here, so the whole message is pinned, not just its start.
    EXPECT_EQ(error, std::string("$.files[1].path: ") + c.error) << c.path;
  }
  // The longest part the rules allow is kept.
  const std::string text =
      R"({"files": [{"path": "C:\\)" + std::string(255, 'g') + R"(", "text": "kept"}]})";
  ASSERT_TRUE(host::LoadMachineDescription(text, &setup, &error)) << error;
  EXPECT_EQ(sim::machine().FileBytes(u"C:\\" + platform::FromUtf8(std::string(255, 'g'))), "kept");
}

// Both sides are parsed, so key order and spacing do not matter, but every value the default
// gives, including defaults, must be shown back.
TEST_F(MachineDescriptionTest, DefaultRoundTripsExactly) {
  ASSERT_TRUE(host::LoadMachineDescription(host::DefaultMachineDescription(), &setup, &error));
  EXPECT_EQ(json::parse(host::DescribeMachine(setup).dump()),
            json::parse(host::DefaultMachineDescription()));
}

// Writes unusual state straight into the sim. Describing, loading that and describing again must
// give the same JSON, and the underlying bytes must match.
TEST_F(MachineDescriptionTest, OddMachineStateRoundTrips) {
  ASSERT_TRUE(
      host::LoadMachineDescription(R"({"user": {"nwUserName": "NWJANE"}})", &setup, &error));
  // A REG_SZ with no terminator and a REG_DWORD only three bytes long, which the loader must keep
  // as raw bytes.
  const std::vector<BYTE> unterminated = {'C', 0, 'O', 0};
  const std::vector<BYTE> odd = {1, 2, 3};
  auto& m = sim::machine();
  m.SetRegistryValue(HKEY_LOCAL_MACHINE, u"A\\B", u"Unterminated", REG_SZ, unterminated);
  m.SetRegistryValue(HKEY_LOCAL_MACHINE, u"A\\B", u"Odd", REG_DWORD, odd);
  // An empty value name and a REG_MULTI_SZ list.
  m.SetRegistryValue(HKEY_CURRENT_USER, u"M", u"", REG_MULTI_SZ,
                     sim::MultiSzBytes({u"one", u"zwei"}));
  // All 0xFF as a QWORD, the largest 64-bit value, beyond the exact range of a double.
  m.SetRegistryValue(HKEY_CURRENT_USER, u"M", u"Q", REG_QWORD, std::vector<BYTE>(8, 0xFF));
  // A value type with no name, which must still come back as 0x1234.
  m.SetRegistryValue(HKEY_USERS, u"T", u"Strange", 0x1234, odd);
  {
    // Editing the hive directly needs the machine lock. The key is empty and created with the true
    // flag, and it must be reported as volatile after the round trip.
    auto guard = m.lock();
    sim::CreateKey(m.Hive(HKEY_LOCAL_MACHINE), u"Empty\\Volatile", true, nullptr, nullptr);
  }
  m.PutFile(u"C:\\Windows\\vxmnwun.ini", "[NWUSERNAME]\r\nNOVELL=1\r\n");
  // File contents that are not UTF-8 and include a NUL byte.
  m.PutFile(u"C:\\Data\\blob.bin", std::string("\xff\x00\xfe", 3));
  sim::PrinterConfig q2;
  q2.name = u"Q2";
  m.AddPrinter(q2);
  {
    auto guard = m.lock();
    sim::SpoolerState& spooler = m.Spooler();
    // A form with flags 7 and negative sizes and imageable area.
    spooler.forms.push_back({u"Odd", 7, {1, -2}, {-3, 4, 5, 6}});
    // A port key in upper case with no ports; after the round trip it is found under the
    // lower-case key.
    spooler.ports = {{u"\\\\SRV", {}}};
    spooler.datatypes.clear();
    // SYSTEMTIME order is year, month, weekday, day, hour, minute, second, milliseconds. The 7
    // milliseconds must survive, so the shown time keeps sub-second detail.
    spooler.jobs[u"Q2"][9].submitted = {2024, 2, 4, 29, 23, 59, 58, 7};
    // Job 10 has only default fields, and the test counts two jobs on Q2 afterwards.
    spooler.jobs[u"Q2"][10] = {};
    // An unknown family 99 with a three-byte address, plus two IPv6 addresses; all three hosts
    // must survive.
    m.Network().AddHost(99, "\x01\x02\x03", "odd");
    m.Network().AddHost(AF_INET6, std::string(16, '\0'), "zero");
    m.Network().AddHost(AF_INET6, std::string("\x20\x01\0\0\0\0\0\x01\0\0\0\0\0\0\0\0", 16), "one");
    // 65535 is the highest string id the loader accepts. An empty VersionFacts must also come
    // back.
    m.Resources().AddString(u"C:\\Data\\blob.bin", 0x0407, 65535, u"Letzte");
    m.Resources().files[u"C:\\Data\\blob.bin"].version = sim::VersionFacts{};
  }
  m.SetPrinterValue(u"Q2", u"PrinterDriverData", u"B", REG_BINARY, odd);

  const json first = json::parse(host::DescribeMachine(setup).dump());
  ASSERT_TRUE(host::LoadMachineDescription(first.dump(), &setup, &error)) << error;
  // The second description must equal the first, so describing is stable after one load.
  EXPECT_EQ(json::parse(host::DescribeMachine(setup).dump()), first);
  EXPECT_EQ(m.RegistryValueAt(HKEY_LOCAL_MACHINE, u"A\\B", u"Unterminated")->data, unterminated);
  EXPECT_EQ(m.RegistryValueAt(HKEY_USERS, u"T", u"Strange")->type, 0x1234u);
  EXPECT_TRUE(m.RegistryKeyIsVolatile(HKEY_LOCAL_MACHINE, u"Empty\\Volatile"));
  EXPECT_EQ(m.FileBytes(u"C:\\Data\\blob.bin"), std::string("\xff\x00\xfe", 3));
  EXPECT_EQ(m.EnvironmentVariable(u"NWUSERNAME"), u"NWJANE");
  EXPECT_EQ(m.PrinterValueAt(u"Q2", u"PrinterDriverData", u"B")->data, odd);
  // The lock is held while the spooler and network state are read, until the test ends.
  auto guard = m.lock();
  EXPECT_EQ(m.Spooler().forms.at(0).imageableArea.left, -3);
  EXPECT_EQ(m.Spooler().jobs.at(u"Q2").at(9).submitted.wMilliseconds, 7);
  EXPECT_EQ(m.Spooler().jobs.at(u"Q2").size(), 2u);
  EXPECT_TRUE(m.Spooler().ports.count(u"\\\\srv"));
  EXPECT_EQ(m.Network().hosts.size(), 3u);
}

// 65536 is 0x00010000, so its most significant byte comes first as 0, 1, 0, 0, and it is shown
// back as the number.
TEST_F(MachineDescriptionTest, BigEndianNumbersAreStoredMostSignificantFirst) {
  ASSERT_TRUE(host::LoadMachineDescription(
      R"({"registry": [{"hive": "HKEY_CURRENT_USER", "key": "P\\UserPolicyStore",
          "name": "QuilDisableColor", "type": "REG_DWORD_BIG_ENDIAN", "data": 65536}]})",
      &setup, &error))
      << error;
  const auto value =
      sim::machine().RegistryValueAt(HKEY_CURRENT_USER, u"P\\UserPolicyStore", u"QuilDisableColor");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, REG_DWORD_BIG_ENDIAN);
  EXPECT_EQ(value->data, (std::vector<BYTE>{0, 1, 0, 0}));
  const json shown = json::parse(host::DescribeMachine(setup).dump());
  bool found = false;
  // value("name", "") skips registry entries that have no name.
  for (const auto& entry : shown["registry"])
    if (entry.value("name", "") == "QuilDisableColor") {
      EXPECT_EQ(entry["type"], "REG_DWORD_BIG_ENDIAN");
      EXPECT_EQ(entry["data"], 65536);
      found = true;
    }
  EXPECT_TRUE(found);
}

// The command: exit 1 with the path for a wrong description, 2 for a usage error.
TEST(MachineCommandTest, CheckReportsThePath) {
  const std::string file = UniqueTempPath("bad-machine.json");
  // attributes is given as a string where the check expects something else, so the command reports
  // the path.
  std::ofstream(file) << R"({"queue": {"name": "Q", "attributes": "x"}})";
  struct Case {
    std::string args;
    int status;
    std::string output;
  } cases[] = {
      {"machine check --machine " + file, 1, "$.queue.attributes: expected an"},
      {"machine check --queue " + file, 1, "$.queue.attributes: expected an"},
      {"machine check", 0, "queue:    KV LaserPrint 4250 PS on port IP_192.168.10.25"},
      {"machine check", 0, "spoolsv.exe (Print spooler service) on platform 10.0.19045"},
      {"machine frobnicate", 2, "expected 'check' or 'show'"},
      {"machine check a b", 2, "unexpected argument 'b'"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Kvrend(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    // Looks for the text anywhere in the output, so a case needs only one line of the report.
    EXPECT_NE(run.out.find(c.output), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
