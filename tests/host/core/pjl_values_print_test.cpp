// Names and texts in the PJL header through `kvrend print`: UTF-8 whatever the encoding, the
// encoding filter only on the names that must fit the printer's character set, quotation marks
// and control bytes always "~", and long values cut inside their quotes instead of lines lost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/pjl_print.h"

namespace {

using namespace pjl_print;

// Every command of `lines` that starts with prefix.
std::vector<std::string> All(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

std::string Attribute(int n, const std::string& value) {
  return "@PJL SET JOBATTR=\"JobAcct" + std::to_string(n) + "=" + value + "\"";
}

// One set of names, with what the encoding filter leaves of the user and document names in
// each of its three modes ("UTF8"; "8bitEncoding"; every other name, which keeps 7 bits).
struct Names {
  const char* what;
  std::string user, machine, domain, account, job, document;
  std::string userUtf8, user8, user7;  // after the filter; "UNTITLED" when nothing was left
  std::string docUtf8, doc8, doc7;     // after the filter
  // The other values as sent in every encoding: quotation marks and control bytes replaced.
  std::string machineSent, domainSent, accountSent, jobSent, userSent;
};

const std::vector<Names> kNames = {
    {"Latin-1", "J\u00f6rg", "PC-M\u00fcller", "B\u00dcRO", "Konto \u00c4rger", "Bericht M\u00e4rz",
     "Bericht M\u00e4rz.docx", "J\u00f6rg", "J\u00f6rg", "J~rg", "Bericht M\u00e4rz.docx",
     "Bericht M\u00e4rz.docx", "Bericht M~rz.docx", "PC-M\u00fcller", "B\u00dcRO",
     "Konto \u00c4rger", "Bericht M\u00e4rz", "J\u00f6rg"},
    {"Cyrillic", "\u0418\u0432\u0430\u043d", "\u041f\u041a-7", "\u041e\u0424\u0418\u0421",
     "\u0421\u0447\u0451\u0442 7", "\u041e\u0442\u0447\u0451\u0442",
     "\u041e\u0442\u0447\u0451\u0442.docx", "\u0418\u0432\u0430\u043d", "UNTITLED", "UNTITLED",
     "\u041e\u0442\u0447\u0451\u0442.docx", "~~~~~.docx", "~~~~~.docx", "\u041f\u041a-7",
     "\u041e\u0424\u0418\u0421", "\u0421\u0447\u0451\u0442 7", "\u041e\u0442\u0447\u0451\u0442",
     "\u0418\u0432\u0430\u043d"},
    {"CJK", "\u5c71\u7530", "\u6771\u4eac-PC", "\u55b6\u696d\u90e8", "\u53e3\u5ea7",
     "\u5831\u544a\u66f8", "\u5831\u544a\u66f8.docx", "\u5c71\u7530", "UNTITLED", "UNTITLED",
     "\u5831\u544a\u66f8.docx", "~~~.docx", "~~~.docx", "\u6771\u4eac-PC", "\u55b6\u696d\u90e8",
     "\u53e3\u5ea7", "\u5831\u544a\u66f8", "\u5c71\u7530"},
    // Outside the basic plane: the filter sees two code units, both replaced.
    {"outside the BMP", "\U0001d4a5\U0001d45c", "PC-\U0001f600", "DOM-\U0001f3e2", "ACC-\U0001f4b6",
     "Job \U0001f600", "Doc \U0001f600.txt", "UNTITLED", "UNTITLED", "UNTITLED", "Doc ~~.txt",
     "Doc ~~.txt", "Doc ~~.txt", "PC-\U0001f600", "DOM-\U0001f3e2", "ACC-\U0001f4b6",
     "Job \U0001f600", "\U0001d4a5\U0001d45c"},
    {"quotes and control bytes", "a\"b\x1b", "PC\"1", "D\x1b%-12345X", "A\"\n@PJL SET HOLD=ON",
     "J\"x\r", "D\"x\a.txt", "a~b~", "a~b~", "a~b~", "D~x~.txt", "D~x~.txt", "D~x~.txt", "PC~1",
     "D~%-12345X", "A~~@PJL SET HOLD=ON", "J~x~", "a~b~"},
};

struct Encoding {
  const char* option;  // nullptr: no encoding feature (the 7-bit rules)
  int mode;            // 0 UTF8, 1 8-bit, 2 7-bit
};
constexpr Encoding kEncodings[] = {
    {nullptr, 2}, {"UTF8", 0}, {"7bitEncoding", 2}, {"8bitEncoding", 1}, {"UTF8Subset", 2}};

Json NamedMachine(const Names& n) {
  Json m = Machine();
  m["user"]["name"] = n.user;
  return m;
}

Json NamedJob(const Names& n, const Encoding& e) {
  Json j = Job();
  j["user"] = n.user;
  j["machine"] = "\\\\" + n.machine;
  j["document"] = n.document;
  j["features"] = {{"VXJobAccounting", "VXJOBACCT_JOBACNT_COLORAUTH"},
                   {"VXAccountingTabDisplay", "VXAccountID"}};
  if (e.option) j["features"]["VXPJLEncoding"] = e.option;
  j["private"]["accountingDomainName"] = n.domain;
  j["private"]["uiText1"] = n.account;
  return j;
}

TEST(PjlValues, NamesInEveryEncoding) {
  for (const Names& n : kNames) {
    for (const Encoding& e : kEncodings) {
      SCOPED_TRACE(std::string(n.what) + ", encoding " + (e.option ? e.option : "(none)"));
      const std::string& user = e.mode == 0 ? n.userUtf8 : e.mode == 1 ? n.user8 : n.user7;
      const std::string& doc = e.mode == 0 ? n.docUtf8 : e.mode == 1 ? n.doc8 : n.doc7;

      // Accounting and the job-by-job names: the user and the document name are filtered.
      Json job = NamedJob(n, e);
      job["features"]["VXJobByJobOverride"] = "JBJO";
      job["features"]["JobRetention"] = "NotInstalled";
      const Printed p = Print(NamedMachine(n), job);
      ASSERT_EQ(p.status, 0) << p.messages;
      const auto lines = ReadPjl(p.header, true);
      ExpectInOrder(lines, {"@PJL JOB NAME=\"" + doc + "\"", Attribute(1, n.userSent),
                            Attribute(2, n.machineSent), Attribute(3, n.domainSent),
                            Attribute(8, n.accountSent), "@PJL SET USERNAME=\"" + user + "\"",
                            "@PJL SET JOBNAME=\"" + doc + "\""});
      // The comment lines need a document name the filter left as it was.
      const auto comments = All(lines, "@PJL COMMENT");
      if (doc == n.document) {
        ASSERT_EQ(comments.size(), 2u);
        EXPECT_EQ(comments[1].rfind(
                      "@PJL COMMENT \"Username: " + user + "; App Filename: " + doc + "; ", 0),
                  0u)
            << comments[1];
      } else {
        EXPECT_TRUE(comments.empty());
      }

      // A stored job: its typed user and job names go out as typed, only made quotable.
      Json stored = NamedJob(n, e);
      stored["private"]["jobStorageMode"] = 1;
      stored["private"]["jobUserName"] = n.user;
      stored["private"]["jobUserNameIsCustom"] = 1;
      stored["private"]["jobName"] = n.job;
      stored["private"]["jobNameIsCustom"] = 1;
      const Printed q = Print(NamedMachine(n), stored);
      ASSERT_EQ(q.status, 0) << q.messages;
      const auto storage = ReadPjl(q.header, true);
      ExpectInOrder(storage, {"@PJL SET HOLD=PROOF", "@PJL SET USERNAME=\"" + n.userSent + "\"",
                              "@PJL SET JOBNAME=\"" + n.jobSent + "\""});
    }
  }
}

// The first comment line carries the printer's and the platform's names in the system code
// page (here CP1252), quotation marks replaced; the second the user and document in UTF-8.
TEST(PjlValues, CommentLinesInTheCodePageAndInUtf8) {
  Json machine = Machine();
  for (auto& value : machine["registry"])
    if (value["name"] == "ProductName") value["data"] = "Windows 10 Pro \"B\u00fcro\"";
  machine["user"]["name"] = "J\u00f6rg";
  Json job = Job();
  job["user"] = "J\u00f6rg";
  job["document"] = "M\u00e4rz.docx";
  job["features"] = {{"VXPJLEncoding", "8bitEncoding"}};
  const Printed p = Print(machine, job);
  ASSERT_EQ(p.status, 0) << p.messages;
  const auto comments = All(ReadPjl(p.header, true), "@PJL COMMENT");
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_NE(comments[0].find("; Windows 10 Pro ~B\xFCro~ 10.0."), std::string::npos) << comments[0];
  EXPECT_EQ(comments[1].rfind(
                "@PJL COMMENT \"Username: J\xC3\xB6rg; App Filename: M\xC3\xA4rz.docx; ", 0),
            0u)
      << comments[1];
}

// A stored job whose document name the UTF-8 filter empties is named by its submission date,
// slashes and all.
TEST(PjlValues, DateNamedStoredJobKeepsItsSlashesInUtf8) {
  Json job = Job();
  job["document"] = "///";
  job["features"] = {{"VXPJLEncoding", "UTF8"}};
  job["private"]["jobStorageMode"] = 1;
  job["private"]["jobNameIsCustom"] = 0;
  job["private"]["autoJobNumbering"] = 0;
  const Printed p = Print(Machine(), job);
  ASSERT_EQ(p.status, 0) << p.messages;
  const auto lines = ReadPjl(p.header, true);
  EXPECT_EQ(All(lines, "@PJL SET JOBNAME"),
            (std::vector<std::string>{"@PJL SET JOBNAME=\"01/03/2025 04:05\"",
                                      "@PJL SET JOBNAME=\"01/03/2025 04:05\""}));
}

// The stored-job record of escape 3900 as the print processor receives it: the job name is the
// first 16 characters as typed, only the user name is made fit for PJL.
TEST(PjlValues, StoredJobRecordKeepsTheTypedJobName) {
  const std::string guid = "{6B7E0C1A-8F52-4D0E-9A31-2C4B5D6E7F80}";
  Json machine = Machine();
  machine["queue"]["printerData"].push_back({{"key", "VXPresetRoot"},
                                             {"name", "VXRestrictedUserGuid"},
                                             {"type", "REG_SZ"},
                                             {"data", guid}});
  machine["registry"].push_back({{"hive", "HKEY_CURRENT_USER"},
                                 {"key", "Software\\Corvantis\\" + guid},
                                 {"name", "ShowJobStorageDlg"},
                                 {"type", "REG_BINARY"},
                                 {"hex", "01"}});
  Json job = Job();
  job["features"] = {{"VXPJLEncoding", "UTF8"}};
  job["private"]["jobStorageMode"] = 1;
  job["private"]["jobUserName"] = "J\"DOE/1";
  job["private"]["jobUserNameIsCustom"] = 1;
  job["private"]["jobName"] = "Quarterly \"Budget\" Report 2025";
  job["private"]["jobNameIsCustom"] = 1;
  job["pages"][0]["escapes"] =
      Json::array({{{"escape", 3900}, {"input", "11000000"}, {"outputSize", 1696}}});
  const std::string m = TempPath("record_machine.json"), j = TempPath("record_job.json");
  WriteFile(m, machine.dump());
  WriteFile(j, job.dump());
  const CommandRun run = Shell(kKvrend + " print --annotate --machine " + m + " --job " + j);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string heading = "escape 3900 (input 4 bytes, output 1696 bytes) answered 1, output:";
  const size_t at = run.out.find(heading);
  ASSERT_NE(at, std::string::npos) << run.out;
  const size_t bar = run.out.find("| ", at);
  ASSERT_NE(bar, std::string::npos);
  const std::string hex = run.out.substr(bar + 2, 2 * 1696);
  auto utf16 = [](std::u16string_view text) {
    std::string h;
    for (char16_t c : text) {
      char unit[5];
      std::snprintf(unit, sizeof unit, "%02x%02x", c & 0xFF, c >> 8);
      h += unit;
    }
    return h + "0000";
  };
  EXPECT_EQ(hex.substr(0, 68), utf16(u"J~DOE~1") + std::string(68 - 32, '0'));
  EXPECT_EQ(hex.substr(68, 68), utf16(u"Quarterly \"Budge"));
  EXPECT_EQ(hex.substr(2 * 68, 8), "01000000");  // the encoding: UTF8
  EXPECT_EQ(hex.substr(2 * 72, 8), "01000000");  // a stored job
}

// The longest values the settings hold: every line is there, each value cut inside its quotes
// on a character boundary.
TEST(PjlValues, LongValuesAreCutNotDropped) {
  // Characters of 2, 3 and 4 bytes, repeated up to a number of UTF-16 units.
  const std::string pattern = "\u00c4\u5c71\U0001f600";
  std::string longText;
  while (longText.size() < 4000) longText += pattern;
  auto units = [&](size_t n) {
    std::string text;
    size_t count = 0;
    for (size_t i = 0; count < n;) {
      const size_t bytes = i % 9 == 0 ? 2 : i % 9 == 2 ? 3 : 4;
      const size_t width = bytes == 4 ? 2 : 1;
      if (count + width > n) break;
      text += longText.substr(i, bytes);
      i += bytes;
      count += width;
    }
    return text;
  };
  struct Case {
    const char* what;
    Json features;
    Json privateFields;
    std::vector<std::string> prefixes;  // each present, whole
  } cases[] = {
      {"account, domain, application and user names, colour authorisation",
       {{"VXJobAccounting", "VXJOBACCT_JOBACNT_COLORAUTH"},
        {"VXAccountingTabDisplay", "VXAccountID"}},
       {{"uiText1", units(31)},
        {"accountingDomainName", units(255)},
        {"appDescription", units(31)},
        {"appName", "C:\\" + units(255)}},
       {"@PJL SET JOBATTR=\"JobAcct1=", "@PJL SET JOBATTR=\"JobAcct2=",
        "@PJL SET JOBATTR=\"JobAcct3=", "@PJL SET JOBATTR=\"JobAcct4=",
        "@PJL SET JOBATTR=\"JobAcct5=", "@PJL SET JOBATTR=\"JobAcct6=",
        "@PJL SET JOBATTR=\"JobAcct7=", "@PJL SET JOBATTR=\"JobAcct8=",
        "@PJL SET JOBATTR=\"JobAcct9="}},
      {"stored job names",
       Json::object(),
       {{"jobStorageMode", 1},
        {"jobUserName", units(256)},
        {"jobUserNameIsCustom", 1},
        {"jobName", units(256)},
        {"jobNameIsCustom", 1}},
       {"@PJL SET HOLD=PROOF", "@PJL SET USERNAME=\"", "@PJL SET JOBNAME=\""}},
      {"usage option of 95 characters",
       {{"VXSendPJLUsageCmd", std::string(95, 'U')}},
       Json::object(),
       {"@PJL USAGE = UUU"}},
  };
  Json machine = Machine();
  machine["user"]["name"] = units(255);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = Job();
    job["features"] = c.features;
    job["user"] = units(255);
    job["machine"] = "\\\\" + units(253);
    for (const auto& [k, v] : c.privateFields.items()) job["private"][k] = v;
    const Printed p = Print(machine, job);
    ASSERT_EQ(p.status, 0) << p.messages;
    const auto lines = ReadPjl(p.header, true);
    for (const auto& prefix : c.prefixes) {
      const auto found = All(lines, prefix);
      ASSERT_GE(found.size(), 1u) << prefix;
      const std::string& line = found[0];
      // The value part is a start of the long text (or of its path), never half a character.
      if (prefix.rfind("@PJL USAGE", 0) == 0) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 6) << line;
        EXPECT_LE(line.size() + 2, 119u) << line;
      }
      const size_t open = line.find('"');
      if (open == std::string::npos) continue;
      const std::string value = line.substr(open + 1, line.size() - open - 2);
      const size_t eq = value.find('=');
      const std::string text = eq == std::string::npos ? value : value.substr(eq + 1);
      if (text.empty() || text.find_first_of("0123456789-") == 0) continue;
      const std::string body = text.rfind("C:\\", 0) == 0 ? text.substr(3) : text;
      EXPECT_EQ(longText.rfind(body, 0), 0u) << line;
      // A cut inside a character would leave a lead byte without its continuation bytes.
      EXPECT_TRUE(body.size() == longText.size() || (longText[body.size()] & 0xC0) != 0x80) << line;
    }
  }
}

// A preview program that cannot be started: one exception, from the start, and none from the
// document end.
TEST(PjlValues, FailedPreviewLaunchLogsOneException) {
  Json machine = Machine();
  machine["queue"]["printerData"].push_back(
      {{"key", "PrinterDriverData"}, {"name", "VXPrintProof"}, {"type", "REG_DWORD"}, {"data", 1}});
  machine["process"]["environment"]["NWT_LOG_LEVEL"] = "5";
  Json job = Job();
  job["private"]["appExeName"] = "NOTEPAD.EXE";  // the word processor's first document has none
  const Printed p = Print(machine, job);
  ASSERT_EQ(p.status, 0) << p.messages;
  std::string log;
  for (const auto& f : p.machineAfter["files"])
    if (f["path"] == "C:\\Windows\\System32\\vxzorvel.log") log = f.value("text", "");
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("CreateProcess failed with error 2"), 1u) << log;
  EXPECT_EQ(count("Throwing Exception"), 1u) << log;
  EXPECT_EQ(count("OEMStartDoc:1030 Caught Exception"), 1u) << log;
  EXPECT_EQ(count("EndSession"), 0u) << log;
  EXPECT_EQ(count("OEMEndDoc"), 0u) << log;
}

}  // namespace
