// The PJL job header end to end: jobs run through `kvrend print` on the default machine with
// a few additions, and the header read back by a small PJL reader of this test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/pjl_print.h"

namespace {

using namespace pjl_print;

// The comment lines the default machine and job produce. A test that changes the document name or
// moves the core file to a lower-case name expects neither of them.
const std::string kComment1 =
    "@PJL COMMENT \"KV LaserPrint 4250 PS (1.0.34.0); Windows 10 Pro 10.0.19045.1; PScript "
    "10.0.19041.1\"";
const std::string kComment2 =
    "@PJL COMMENT \"Username: jdoe; App Filename: Quarterly report (draft).docx; 1-3-2025\"";
// The born-on line expected with VXBornOnDate on. Its payload is compared as a whole string.
const std::string kBornOn =
    "@PJL DMINFO ASCIIHEX=\"0400040101020D101001153230323530313033303430353036\"";

// `features` replaces the job's whole feature set, while `privateFields` and `devmode` are merged
// key by key. `expected` must appear in that order, and no line may match an `absent` entry.
// `withExit` is passed to ReadPjl and is false only for the case without a header.
struct HeaderCase {
  const char* name;
  Json features;
  Json privateFields;
  Json devmode;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
  bool withExit = true;
};

// The product class picks how a monochrome job names its colour mode. VXMFD gets COLORMODE=BW,
// while VXLaser and the other MFD class get PLANESINUSE=1 and GRAYSCALE=COMPOSITE. A devmode
// asking for colour (dmColor 2), or a printer with MONOCHROME_MODE, gets none of these lines.
// Binding depends on the staple side, pages per sheet, orientation and class: right staple, six
// up, landscape gives LONGEDGE on an MFD and no line on VXLaser.
TEST(PjlHeader, TableOfJobs) {
  const std::vector<HeaderCase> cases = {
      {"plain job: exit, comments, usage",
       {{"VXSendPJLUsageCmd", "VXUSAGE"}},
       Json::object(),
       Json::object(),
       {kComment1, kComment2, "@PJL USAGE = VXUSAGE,9242,4051,00,,02,01"},
       {"@PJL JOB NAME", "@PJL SET STRINGCODESET", "@PJL DMINFO", "@PJL SET COLORMODE"}},
      {"accounting with the UTF-8 encoding, born-on date, user name override",
       {{"VXJobAccounting", "VXJOBACCT_JOBACNT"},
        {"VXPJLEncoding", "UTF8"},
        {"VXBornOnDate", "VXBOD"},
        {"VXJobByJobOverride", "JBJO"}},
       Json::object(),
       Json::object(),
       {"@PJL JOB NAME=\"Quarterly report (draft).docx\"", "@PJL SET STRINGCODESET=UTF8", kComment1,
        kComment2, "@PJL SET JOBATTR=\"JobAcct1=jdoe\"", "@PJL SET JOBATTR=\"JobAcct2=PC042\"",
        "@PJL SET JOBATTR=\"JobAcct3=OFFICE\"", "@PJL SET JOBATTR=\"JobAcct4=20250103040506\"",
        "@PJL SET JOBATTR=\"JobAcct5=6b7e0000-0001-4000-8000-000000000001\"", kBornOn,
        "@PJL SET USERNAME=\"jane\"", "@PJL SET JOBNAME=\"Quarterly report (draft).docx\""},
       {"@PJL SET JOBATTR=\"JobAcct6", "@PJL SET TIMESTAMP"}},
      {"usage by user name, colour mode of an MFD, binding two up",
       {{"VXSendPJLUsageCmd", "LNNAME_ABC"},
        {"ProductClass", "VXMFD"},
        {"JCLSHStaple", "1StapleLeftLEPort"},
        {"JCLSHPunching", "NONE"}},
       {{"jobUserName", "jane"}, {"colorCapability", 2}, {"pagesPerSheetIndex", 2}},
       Json::object(),
       {"@PJL USAGE = ABC,4da0,4051,02,,02,01", "@PJL SET COLORMODE=BW",
        "@PJL SET BINDING=RIGHTEDGE"},
       {"@PJL SET PLANESINUSE", "@PJL SET GRAYSCALE"}},
      {"grayscale of another class; right staple six up in landscape; width sensor on",
       {{"ProductClass", "VXLaser"},
        {"JCLSHStaple", "1StapleRightREPort"},
        {"VXMediaWidthSensor", "True"}},
       {{"colorCapability", 2}, {"pagesPerSheetIndex", 4}},
       {{"dmPaperSize", 8}, {"dmPaperWidth", 2970}, {"dmPaperLength", 4200}, {"dmOrientation", 2}},
       {"@PJL SET PLANESINUSE=1", "@PJL SET GRAYSCALE=COMPOSITE", "@PJL MEDIAWIDTHSENSOR=ON"},
       {"@PJL SET BINDING", "@PJL SET COLORMODE"}},
      {"colour mode from the feature on a monochrome MFD job",
       {{"ProductClass", "VXMFD"}, {"VXColorMode", "COLOR_MODE"}},
       Json::object(),
       Json::object(),
       {"@PJL SET COLORMODE=BW"},
       {"@PJL SET PLANESINUSE", "@PJL SET GRAYSCALE"}},
      {"colour mode of the other MFD class",
       {{"ProductClass", "CanonMFD"}, {"VXColorMode", "COLOR_MODE"}},
       Json::object(),
       Json::object(),
       {"@PJL SET PLANESINUSE=1", "@PJL SET GRAYSCALE=COMPOSITE"},
       {"@PJL SET COLORMODE"}},
      {"a colour job has no colour mode lines",
       {{"ProductClass", "VXMFD"}, {"VXColorMode", "COLOR_MODE"}},
       Json::object(),
       {{"dmColor", 2}},
       {},
       {"@PJL SET COLORMODE", "@PJL SET PLANESINUSE", "@PJL SET GRAYSCALE"}},
      {"a monochrome printer has no colour mode lines",
       {{"VXColorMode", "MONOCHROME_MODE"}},
       Json::object(),
       Json::object(),
       {},
       {"@PJL SET COLORMODE", "@PJL SET PLANESINUSE", "@PJL SET GRAYSCALE"}},
      {"manual duplex before the usage line; no multipage line with manual duplex",
       {{"ManualDuplex", "TRUE"}, {"VXSpeedMech", "True"}, {"VXSendPJLUsageCmd", "VXUSAGE"}},
       {{"manualDuplex", 1}},
       Json::object(),
       {"@PJL SET MANUALDUPLEX=ON", "@PJL USAGE = VXUSAGE,9242,4051,00,,02,01"},
       {"@PJL SET MULTIPAGE"}},
      {"manual duplex not installed",
       {{"ManualDuplex", "NOTINSTALLED"}},
       {{"manualDuplex", 1}},
       Json::object(),
       {},
       {"@PJL SET MANUALDUPLEX"}},
      {"MFD binding six up landscape; narrow paper; multipage",
       {{"ProductClass", "VXMFD"},
        {"JCLSHStaple", "1StapleRightREPort"},
        {"VXMediaWidthSensor", "True"},
        {"VXSpeedMech", "True"}},
       {{"pagesPerSheetIndex", 4}},
       {{"dmOrientation", 2}},
       {"@PJL SET BINDING=LONGEDGE", "@PJL MEDIAWIDTHSENSOR=OFF", "@PJL SET MULTIPAGE=FALSE"},
       {}},
      {"no header at all with output mode 2",
       {{"VXJobAccounting", "VXJOBACCT_JOBACNT"}, {"VXSendPJLUsageCmd", "VXUSAGE"}},
       {{"outputMode", 2}},
       Json::object(),
       {},
       {"@PJL"},
       false},
  };
  // Job() starts from the default job each time, so no case's fields leak into the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json job = Job();
    job["features"] = c.features;
    for (const auto& [k, v] : c.privateFields.items()) job["private"][k] = v;
    for (const auto& [k, v] : c.devmode.items()) job["devmode"][k] = v;
    const Printed p = Print(Machine(), job);
    ASSERT_EQ(p.status, 0) << p.messages;
    // The PostScript start must be found even when no PJL header is written.
    ASSERT_NE(p.stream.find(kPsStart), std::string::npos);
    const auto lines = ReadPjl(p.header, c.withExit);
    ExpectInOrder(lines, c.expected);
    for (const auto& a : c.absent) EXPECT_FALSE(Has(lines, a)) << a;
  }
}

// Each accounting mode gives an exact list and order of JOBATTR and TIMESTAMP lines. The
// timestamp-only mode writes the timestamp before JobAcct5, and JOBACNT_TIMESTAMP writes it last.
// The COLORAUTH mode adds JobAcct6 to JobAcct9. In JobAcct6, quotation marks become '~' and the
// apostrophe stays. In JobAcct7 the application path is cut to its file name.
TEST(PjlHeader, AccountingModesInOrder) {
  const std::string a1 = "@PJL SET JOBATTR=\"JobAcct1=jdoe\"";
  const std::string a5 = "@PJL SET JOBATTR=\"JobAcct5=6b7e0000-0001-4000-8000-000000000001\"";
  const std::string ts = "@PJL SET TIMESTAMP=\"20250103040506\"";
  struct Case {
    const char* mode;
    std::vector<std::string> lines;  // the accounting lines, exactly
  } cases[] = {
      {"VXJOBACCT_TIMESTAMP", {ts, a5}},
      {"VXJOBACCT_JOBACNT_TIMESTAMP",
       {a1, "@PJL SET JOBATTR=\"JobAcct2=PC042\"", "@PJL SET JOBATTR=\"JobAcct3=OFFICE\"",
        "@PJL SET JOBATTR=\"JobAcct4=20250103040506\"", a5, ts}},
      {"VXJOBACCT_JOBACNT_COLORAUTH",
       {a1, "@PJL SET JOBATTR=\"JobAcct2=PC042\"", "@PJL SET JOBATTR=\"JobAcct3=OFFICE\"",
        "@PJL SET JOBATTR=\"JobAcct4=20250103040506\"", a5,
        "@PJL SET JOBATTR=\"JobAcct6=Word's ~best~ editor\"",
        "@PJL SET JOBATTR=\"JobAcct7=WINWORD.EXE\"", "@PJL SET JOBATTR=\"JobAcct8=jdoe\"",
        "@PJL SET JOBATTR=\"JobAcct9=\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Json job = Job();
    job["features"] = {{"VXJobAccounting", c.mode}};
    job["private"]["appName"] = "C:\\Program Files\\Office\\WINWORD.EXE";
    job["private"]["appDescription"] = "Word's \"best\" editor";
    const Printed p = Print(Machine(), job);
    ASSERT_EQ(p.status, 0) << p.messages;
    std::vector<std::string> accounting;
    // rfind with position 0 is a prefix test: it only matches at the start of the line.
    for (const auto& l : ReadPjl(p.header, true))
      if (l.rfind("@PJL SET JOBATTR", 0) == 0 || l.rfind("@PJL SET TIMESTAMP", 0) == 0)
        accounting.push_back(l);
    EXPECT_EQ(accounting, c.lines);
  }
}

// A printer of the PCL3 kind gets the current time first, as seconds since 1970 in lower-case
// hexadecimal, then the submission time.
TEST(PjlHeader, Pcl3AccountingTimestampIsHexadecimalSecondsFirst) {
  // 1735877106 written in lower-case hexadecimal is 677761f2, the first of the two timestamps.
  Json machine = Machine();
  machine["user"]["now"] = "2025-01-03T04:05:06Z";  // 1735877106 seconds
  Json job = Job();
  job["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT_TIMESTAMP"}};
  // pdlType 4 is the job's private setting that makes this the PCL3 case.
  job["private"]["pdlType"] = 4;
  const Printed p = Print(machine, job);
  ASSERT_EQ(p.status, 0) << p.messages;
  std::vector<std::string> stamps;
  for (const auto& l : ReadPjl(p.header, true))
    if (l.rfind("@PJL SET TIMESTAMP", 0) == 0) stamps.push_back(l);
  EXPECT_EQ(stamps, (std::vector<std::string>{"@PJL SET TIMESTAMP=\"677761f2\"",
                                              "@PJL SET TIMESTAMP=\"20250103040506\""}));
}

// The account attribute: the user without the feature or with an empty option, the settings'
// account text with "VXAccountID", empty with any other option.
TEST(PjlHeader, AccountAttributeFollowsTheTabDisplayFeature) {
  // The four cases are no feature, an empty option, VXAccountID, and any other option name.
  const struct {
    const char* option;  // nullptr: no such feature
    const char* value;
  } cases[] = {{nullptr, "jdoe"}, {"", "jdoe"}, {"VXAccountID", "CC-4711"}, {"VXOther", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "(missing)");
    Json job = Job();
    job["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT_COLORAUTH"}};
    if (c.option) job["features"]["VXAccountingTabDisplay"] = c.option;
    // The settings' account text. Only the VXAccountID case copies it into JobAcct8.
    job["private"]["uiText1"] = "CC-4711";
    const Printed p = Print(Machine(), job);
    ASSERT_EQ(p.status, 0) << p.messages;
    // JobAcct8 carries the expected value, and an empty JobAcct9 follows it in each case.
    ExpectInOrder(ReadPjl(p.header, true),
                  {"@PJL SET JOBATTR=\"JobAcct8=" + std::string(c.value) + "\"",
                   "@PJL SET JOBATTR=\"JobAcct9=\""});
  }
}

// The machine's switch for every status notification: no record, whatever the printer asks.
TEST(PjlHeader, NotificationRecordSwitchedOffForTheMachine) {
  const std::string file = "C:\\Windows\\System32\\spool\\drivers\\x64\\vxmknvp.job";
  // The printer asks for a record in both runs. Only the machine-wide KNVPDisableAll value
  // differs, first 1 and then 0.
  for (const int disabled : {1, 0}) {
    SCOPED_TRACE(disabled);
    Json machine = Machine();
    // The printer's request for a notification record, 1 in both runs.
    machine["queue"]["printerData"].push_back({{"key", "PrinterDriverData"},
                                               {"name", "KNVPNotifyEventSetting"},
                                               {"type", "REG_DWORD"},
                                               {"data", 1}});
    // The machine-wide switch under HKEY_LOCAL_MACHINE, which overrides the printer's request when
    // it is 1.
    machine["registry"].push_back({{"hive", "HKEY_LOCAL_MACHINE"},
                                   {"key", "SOFTWARE\\Corvantis\\VX KNVP"},
                                   {"name", "KNVPDisableAll"},
                                   {"type", "REG_DWORD"},
                                   {"data", disabled}});
    Json job = Job();
    job["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT"}};
    const Printed p = Print(machine, job);
    ASSERT_EQ(p.status, 0) << p.messages;
    std::string text;
    for (const auto& f : p.machineAfter["files"])
      if (f["path"] == file) text = f.value("text", "");
    // The accounting lines are written either way.
    ExpectInOrder(ReadPjl(p.header, true), {"@PJL SET JOBATTR=\"JobAcct1=jdoe\""});
    // The job's record section appears in the file only when the switch is 0.
    EXPECT_EQ(text.find("[PC042-17]") != std::string::npos, disabled == 0) << text;
  }
}

// The accounting domain is given as a UNC address, and JobAcct3 carries the host name a reverse
// lookup finds for it. A quotation mark, the escape character, a non-ASCII letter and a line break
// become '~', so the text after the line break stays inside the quoted job name. It never starts a
// line of its own.
TEST(PjlHeader, DomainFromAReverseLookupAndHostileNames) {
  Json job = Job();
  // Without job retention no storage block is written, so a hold line could only be injected.
  job["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT"},
                     {"VXPJLEncoding", "7bitEncoding"},
                     {"VXJobByJobOverride", "JBJO"},
                     {"JobRetention", "NotInstalled"}};
  job["private"]["accountingDomainName"] = "\\\\192.168.10.31";
  job["user"] = "j\"ane\u001B%-12345X";
  job["document"] = "Caf\u00e9\n@PJL SET HOLD=OFF";
  const Printed p = Print(Machine(), job);
  ASSERT_EQ(p.status, 0) << p.messages;
  const auto lines = ReadPjl(p.header, true);
  ExpectInOrder(lines, {"@PJL JOB NAME=\"Caf~~@PJL SET HOLD=OFF\"",
                        "@PJL SET JOBATTR=\"JobAcct3=ws-jdoe.office.example\"",
                        "@PJL SET USERNAME=\"j~ane~%-12345X\"",
                        "@PJL SET JOBNAME=\"Caf~~@PJL SET HOLD=OFF\""});
  // The document name was changed, so the comment lines are left out.
  EXPECT_FALSE(Has(lines, "@PJL COMMENT"));
}

// The name fills 100 bytes in UTF-8, with "é" taking bytes 75 and 76. The name is cut on a whole
// character, so the comment keeps only the 74 bytes of "ab" pairs and drops "é" and everything
// after it.
TEST(PjlHeader, LongDocumentNameIsCutOnACharacter) {
  Json job = Job();
  std::string name;
  for (int i = 0; i < 37; ++i) name += "ab";
  name += "\u00e9" + std::string(24, 'x');  // 100 characters, the 75th byte inside "é"
  job["document"] = name;
  job["features"] = {{"VXPJLEncoding", "8bitEncoding"}};
  const Printed p = Print(Machine(), job);
  ASSERT_EQ(p.status, 0) << p.messages;
  const auto lines = ReadPjl(p.header, true);
  std::string cut;
  for (int i = 0; i < 37; ++i) cut += "ab";
  ExpectInOrder(lines, {"@PJL COMMENT \"Username: jdoe; App Filename: " + cut + "; 1-3-2025\""});
}

// The version entry moves with the file to the lower-case path, so it can still be found. Even so,
// a lower-case core file name leaves out both comment lines.
TEST(PjlHeader, LowerCaseCoreFileGivesNoComments) {
  Json machine = Machine();
  machine["queue"]["installedDriver"]["driverPath"] =
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\pscript5.dll";
  const Json version =
      machine["resources"]["C:\\Windows\\System32\\spool\\drivers\\x64\\3\\PSCRIPT5.DLL"];
  // Resource paths are matched without case: the entry moves to the lower-case name.
  machine["resources"].erase("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\PSCRIPT5.DLL");
  machine["resources"]["C:\\Windows\\System32\\spool\\drivers\\x64\\3\\pscript5.dll"] = version;
  const Printed p = Print(machine, Job());
  ASSERT_EQ(p.status, 0) << p.messages;
  EXPECT_FALSE(Has(ReadPjl(p.header, true), "@PJL COMMENT"));
}

TEST(PjlHeader, NotificationRecordSeenInTheMachineAfterTheJob) {
  Json machine = Machine();
  machine["queue"]["printerData"].push_back({{"key", "PrinterDriverData"},
                                             {"name", "KNVPNotifyEventSetting"},
                                             {"type", "REG_DWORD"},
                                             {"data", 1}});
  // The driver directory itself, not its version folder.
  const std::string file = "C:\\Windows\\System32\\spool\\drivers\\x64\\vxmknvp.job";
  // A record section from an earlier job is already in the file. After this job, only the new
  // section remains.
  machine["files"].push_back({{"path", file}, {"text", "[PC042-15]\r\nuser=old\r\n"}});
  Json job = Job();
  job["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT"}};
  const Printed p = Print(machine, job);
  ASSERT_EQ(p.status, 0) << p.messages;
  std::string text;
  for (const auto& f : p.machineAfter["files"])
    if (f["path"] == file) text = f.value("text", "");
  EXPECT_NE(text.find("[PC042-17]"), std::string::npos) << text;
  EXPECT_NE(text.find("user=jdoe"), std::string::npos) << text;
  EXPECT_NE(text.find("domain=OFFICE"), std::string::npos) << text;
  EXPECT_NE(text.find("guid=6b7e0000-0001-4000-8000-000000000001"), std::string::npos) << text;
  // The remote sender's record two jobs back is gone.
  EXPECT_EQ(text.find("[PC042-15]"), std::string::npos) << text;

  // Any other setting than 1 records nothing.
  machine["queue"]["printerData"].back()["data"] = 2;
  const Printed q = Print(machine, job);
  ASSERT_EQ(q.status, 0) << q.messages;
  for (const auto& f : q.machineAfter["files"])
    if (f["path"] == file) {
      EXPECT_EQ(f.value("text", ""), "[PC042-15]\r\nuser=old\r\n");
    }
}

// The application's manual-duplex state (private escape 3882) reaches the header of the next
// document in the same device context: manual duplex on, and the multi-page line TRUE.
TEST(PjlHeader, ManualDuplexStateFromTheApplicationReachesTheNextHeader) {
  // Two documents share one device context. The escape on the first page changes only the second
  // document's header; the first header keeps MULTIPAGE=FALSE and has no manual-duplex line.
  Json job = Job();
  job["features"] = {{"VXSpeedMech", "True"}, {"ManualDuplex", "TRUE"}};
  job["documents"] = 2;
  // Each byte takes two hexadecimal digits, so byte n starts at character 2 * n.
  std::string state(120, '0');     // 60 bytes in hexadecimal
  state.replace(2 * 28, 2, "01");  // manual duplex
  state.replace(2 * 52, 2, "01");  // the multi-page answer
  state.replace(2 * 56, 2, "01");  // simplex multi-page
  job["pages"][0]["escapes"] = Json::array({{{"escape", 3882}, {"input", state}}});
  const Printed p = Print(Machine(), job);
  ASSERT_EQ(p.status, 0) << p.messages;
  // Searching from position 1 passes over a UEL at the very start, so this finds the one that
  // opens the second document.
  const size_t second = p.stream.find(kUel, 1);
  ASSERT_NE(second, std::string::npos);
  const std::string rest = p.stream.substr(second);
  const auto first = ReadPjl(p.header, true);
  // The second document's header runs from its UEL to its own PostScript start.
  const auto next = ReadPjl(rest.substr(0, rest.find(kPsStart)), true);
  ExpectInOrder(first, {"@PJL SET MULTIPAGE=FALSE"});
  EXPECT_FALSE(Has(first, "@PJL SET MANUALDUPLEX"));
  ExpectInOrder(next, {"@PJL SET MANUALDUPLEX=ON", "@PJL SET MULTIPAGE=TRUE"});
}

// ---- User groups (accounting mode 5) ----

const std::string kLongGroup(90, 'G');
// The test groups are told apart only by the number appended to this shared prefix.
const std::string kSidBase = "S-1-5-21-1004336348-1177238915-682003330-";

// A printer that takes group names, and the groups the local user's SIDs resolve to.
Json GroupMachine() {
  // Both values are needed for group names: the printer setting and the bidi cache's answer. The
  // bidi value is pushed last, so `back()` reaches it.
  Json m = Machine();
  m["queue"]["printerData"].push_back({{"key", "PrinterDriverData"},
                                       {"name", "SupportCACGroups"},
                                       {"type", "REG_DWORD"},
                                       {"data", 1}});
  m["queue"]["printerData"].push_back({{"key", "PrinterDriverData\\BidiCache"},
                                       {"name", "CAC-GROUP-NAME-SUPPORT"},
                                       {"type", "REG_DWORD"},
                                       {"data", 1}});
  // A 90-character name, and a name with quotation marks, both for the domain OFFICE.
  m["user"]["groups"].push_back(
      {{"name", kLongGroup}, {"domain", "OFFICE"}, {"sid", kSidBase + "1130"}});
  m["user"]["groups"].push_back(
      {{"name", "Colour \"A3\""}, {"domain", "OFFICE"}, {"sid", kSidBase + "1140"}});
  return m;
}

// Accounting mode GROUPNAME with the job owned by the accounting user. Raw spooling is off.
Json GroupJob() {
  Json j = Job();
  j["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT_GROUPNAME"}};
  // The accounting user is the user the settings are validated for (jdoe); the job is theirs.
  j["user"] = "jdoe";
  j["private"]["accountingDomainName"] = "OFFICE";
  j["private"]["rawSpoolingAllowed"] = 0;
  return j;
}

// Keeps only the GROUP lines, in the order of the header.
std::vector<std::string> GroupLines(const std::vector<std::string>& lines) {
  std::vector<std::string> groups;
  for (const auto& l : lines)
    if (l.rfind("@PJL SET GROUP", 0) == 0) groups.push_back(l);
  return groups;
}

// Adds one value under the user's group membership key in HKEY_CURRENT_USER. Values are strings
// unless a type is given.
void AddMembership(Json& machine, const std::string& name, const Json& data,
                   const char* type = "REG_SZ") {
  machine["registry"].push_back(
      {{"hive", "HKEY_CURRENT_USER"},
       {"key", "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy\\GroupMembership"},
       {"name", name},
       {"type", type},
       {"data", data}});
}

// A job of this computer: the groups of the registry's membership list that resolve to groups.
TEST(PjlHeader, GroupLinesFromTheRegistry) {
  // Count 6 means Group0 to Group5 are read and Group6 is ignored. Group numbers count the groups
  // that resolve, including the 90-character one. So the first group is GROUP1, the long one uses
  // up 2 without a line, and the quoted name becomes GROUP3. A SID that is the user, a string that
  // is no SID, and a missing slot take no number.
  Json machine = GroupMachine();
  AddMembership(machine, "Count", 6, "REG_DWORD");
  AddMembership(machine, "Group0", kSidBase + "513");   // Domain Users
  AddMembership(machine, "Group1", kSidBase + "1130");  // 90 characters: its number is unused
  AddMembership(machine, "Group2", kSidBase + "1001");  // the user itself: no group
  AddMembership(machine, "Group3", kSidBase + "1140");  // a quotation mark in its name
  AddMembership(machine, "Group4", "not a SID");
  // Group5 is missing; Group6 lies beyond the count.
  AddMembership(machine, "Group6", kSidBase + "1120");
  Json job = GroupJob();
  // Naming this computer as the job's machine makes the registry the source. No directory record
  // appears afterwards.
  job["machine"] = "\\\\WS-JDOE";
  const Printed p = Print(machine, job);
  ASSERT_EQ(p.status, 0) << p.messages;
  const auto lines = ReadPjl(p.header, true);
  EXPECT_EQ(GroupLines(lines), (std::vector<std::string>{"@PJL SET GROUP1=\"Domain Users\"",
                                                         "@PJL SET GROUP3=\"Colour ~A3~\""}));
  // The group lines follow the accounting lines.
  ExpectInOrder(lines, {"@PJL SET JOBATTR=\"JobAcct9=\"", "@PJL SET GROUP1=\"Domain Users\""});
  EXPECT_FALSE(p.machineAfter.contains("directory")) << p.machineAfter.dump();

  // Without the printer's support for group names, none.
  Json unsupported = machine;
  // `back()` is the bidi cache's group-name support value pushed last in GroupMachine.
  unsupported["queue"]["printerData"].back()["data"] = 0;
  const Printed q = Print(unsupported, job);
  ASSERT_EQ(q.status, 0) << q.messages;
  EXPECT_TRUE(GroupLines(ReadPjl(q.header, true)).empty());
}

// A job from another computer: its user's groups through the directory service, by a path of
// the accounting domain and user, opened read-only with the caller's own credentials.
TEST(PjlHeader, GroupLinesFromTheDirectoryService) {
  // The same numbering holds here: Staff is GROUP1, the 90-character group uses up 2, and the
  // escape character in the third name becomes a second '~'.
  Json machine = GroupMachine();
  machine["directory"]["users"]["OFFICE/jdoe"] = {"Staff", kLongGroup, "Colour \"A3\"\u001B"};
  const Printed p = Print(machine, GroupJob());
  ASSERT_EQ(p.status, 0) << p.messages;
  EXPECT_EQ(
      GroupLines(ReadPjl(p.header, true)),
      (std::vector<std::string>{"@PJL SET GROUP1=\"Staff\"", "@PJL SET GROUP3=\"Colour ~A3~~\""}));
  const Json opens = p.machineAfter["directory"]["opens"];
  EXPECT_EQ(opens, Json::parse(R"([{"path": "WinNT://OFFICE/jdoe", "flags": 5,
                                    "interface": "IADsUser", "ownCredentials": true}])"));
}

// The directory path is built only from plain names and only for the job's own user.
TEST(PjlHeader, NoDirectoryGroupsForUnsafeNamesOrAnotherUser) {
  // A slash, a comma or a backslash in the user or the domain, or a job owned by another user,
  // must stop the directory lookup before it opens anything.
  struct Case {
    const char* user;   // the machine's user, who is also the accounting user
    const char* owner;  // the job's user
    const char* domain;
  } cases[] = {
      {"jd/oe", "jd/oe", "OFFICE"}, {"jd,oe", "jd,oe", "OFFICE"}, {"jd\\oe", "jd\\oe", "OFFICE"},
      {"jdoe", "jdoe", "OFF/ICE"},  {"jdoe", "jdoe", "OFF,ICE"},  {"jdoe", "jdoe", "OFF\\ICE"},
      {"jdoe", "boss", "OFFICE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " in " + c.domain + ", job of " + c.owner);
    Json machine = GroupMachine();
    machine["user"]["name"] = c.user;
    // Both users have groups in the directory, so any lookup that ran would have produced GROUP
    // lines.
    machine["directory"]["users"]["OFFICE/boss"] = {"Managers"};
    machine["directory"]["users"]["OFFICE/jdoe"] = {"Staff"};
    Json job = GroupJob();
    job["user"] = c.owner;
    job["private"]["accountingDomainName"] = c.domain;
    const Printed p = Print(machine, job);
    ASSERT_EQ(p.status, 0) << p.messages;
    EXPECT_TRUE(GroupLines(ReadPjl(p.header, true)).empty());
    // No open is recorded, so the directory was not reached at all, not merely empty.
    EXPECT_FALSE(p.machineAfter["directory"].contains("opens")) << p.machineAfter.dump();
  }
}

}  // namespace
