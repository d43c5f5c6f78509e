/*
 * Tests the host core's printing: its procset run under Ghostscript, escaping of text for
 * PostScript strings and DSC comments, job description parsing with its JSON-path errors, and the
 * kvrend print command end to end. The helpers write inputs to temporary files, run kvrend or
 * Ghostscript through Shell, and read back the exit status, the captured output and the written
 * file. The generated PostScript is accepted when Ghostscript runs it on the nullpage device with
 * status 0 and prints nothing unexpected, so any PostScript error fails the test.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/core_document.h"
#include "host/describe/job_description.h"
#include "nlohmann/json.hpp"
#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

// Both paths are built once. The library is passed to kvrend as --plugin to replace the plug-in it
// loads by default.
const std::string kKvrend = BinPath("/kvrend");
const std::string kStandIn = BinLibrary("kvfakeplugin");

// The "print_" prefix keeps this file's temporaries apart from those of the other test files that
// share UniqueTempPath.
std::string TempPath(const std::string& name) {
  return UniqueTempPath("print_" + name);
}

// The file is written in binary so CRLF line ends reach the file unchanged. The temporary stream
// is flushed and closed at the end of the statement, so the file is complete before the path is
// returned.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Reads the whole file in binary. A file that cannot be opened gives an empty string, so the
// callers' find and rfind checks fail instead of crashing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ghostscript's verdict on a PostScript program: its exit status and what it printed.
CommandRun Ghostscript(const std::string& postscript) {
  // -q drops the banner, so gs.out holds only what the program prints. -dBATCH exits after the
  // file instead of waiting for input, and -dNOPAUSE skips the prompt between pages. The nullpage
  // device renders pages and then discards them.
  const std::string path = WriteFile("gs.ps", postscript);
  return Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + path);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one byte after each match, so overlapping matches count. For example, "aa"
  // is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every name the plug-in's fragments rely on, used the way the fragments use them; a wrong or
// missing definition ends the program with an error (an undefined "failed-..." name).
TEST(CoreProcSet, DefinesEveryNameThePluginsFragmentsUse) {
  // The procset is prepended, and "KVCore begin" opens its dictionary so the short names below
  // resolve. Each check calls an undefined failed-... name when it is wrong, and Ghostscript then
  // stops with an error and a nonzero status.
  std::string ps = "%!PS-Adobe-3.0\n" + std::string(host::CoreProcSet()) + "KVCore begin\n";
  // featurecleanup must leave an empty stack both after a normal feature block and after one that
  // raises an error. The kvbp/kvep pairs check that pgx_nup advances on a drawn page, that a blank
  // page resets both counters, and that definitions made inside a page survive kvep.
  ps += R"(/kvx 1 d kvx 1 ne {failed-d} if
/kvp {2 3 add} bd /kvp load length 3 ne {failed-bd} if
/kvq /kvp ld /kvq load /kvp load ne {failed-ld} if
T true ne {failed-T} if F false ne {failed-F} if
1 2 ! 1 ne {failed-!} if
featurebegin{
%%BeginNonPPDFeature: NumCopies 1
1  /languagelevel where {pop languagelevel}{1} ifelse
2 ge { 1 dict dup /NumCopies 4 -1 roll put setpagedevice }{ userdict /#copies 3 -1 roll put } ifelse
%%EndNonPPDFeature
}featurecleanup
count 0 ne {failed-featurecleanup-stack} if
featurebegin{ 1 2 nosuchoperator }featurecleanup
count 0 ne {failed-featurecleanup-after-error} if
/framenup F d framenup {failed-framenup} if
/sepnup 10 def sepnup 10 ne {failed-sepnup} if
/sepnup 0 def
mysetup type /arraytype ne {failed-mysetup} if
/definenup {sepnup 10 eq {pop pop 1 1 6 -2 roll pop pop 0 1 6 2 roll} if /LH/nupshowpage ld
nupv astore !/pgx_nup 0 store/pgy_nup 0 store
180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate
0 currentpagedevice /PageSize get aload pop exch pop neg translate } bd
0 1 595 842 2 1 definenup
nupv length 6 ne {failed-nupv} if nupv 4 get 2 ne {failed-nupv-columns} if
/LH load /nupshowpage load ne {failed-LH} if
pgx_nup 0 ne pgy_nup 0 ne or {failed-counters} if
kvbp 0 0 100 100 kvrf kvep pgx_nup 1 ne {failed-pgx_nup} if
kvbp kvep pgx_nup 0 ne pgy_nup 0 ne or {failed-nupshowpage} if
kvbp /sepnup 12 def kvep sepnup 12 ne {failed-page-setup-lost} if /sepnup 0 def
initmatrix
180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate
0 currentpagedevice /PageSize get aload pop exch pop neg translate
mysetup concat
/KVSans /Helvetica kvre 40 /KVSans kvsf (\(x\) \351) 10 10 kvtx showpage
(procset-ok) print flush
)";
  // Status 0 alone would not show the whole program ran. The "procset-ok" marker printed on the
  // last line proves it reached the end.
  const CommandRun gs = Ghostscript(ps);
  EXPECT_EQ(gs.status, 0) << gs.out;
  EXPECT_NE(gs.out.find("procset-ok"), std::string::npos) << gs.out;
}

TEST(CoreDocument, TextCannotLeaveItsString) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "(plain)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"x) show quit (", "(x\\) show quit \\()"},
      {"line\r\nnext\t", "(line\\015\\012next\\011)"},
      {"\xE9\x7F", "(\\351\\177)"},
  };
  // Parentheses and backslashes gain a backslash. Control bytes and bytes above 0x7E become
  // three-digit octal escapes, for example \r becomes \015 and 0xE9 becomes \351. No byte can
  // close the string early.
  for (const auto& c : cases) EXPECT_EQ(host::PostScriptString(c.in), c.out) << c.in;
  // Comments get the Latin-1 form; characters beyond it become '?'.
  EXPECT_EQ(host::DscText("\xC3\x9C"
                          "ber (1)\n\xE2\x82\xAC"),
            "(\\334ber \\(1\\)\\012?)");
  // The second argument caps the text, so 300 letters keep only the first 10.
  EXPECT_EQ(host::DscText(std::string(300, 'a'), 10), "(aaaaaaaaaa)");
  // The limit counts escaped bytes: a long accented title keeps its comment line short and
  // never ends inside an escape.
  std::string accented, escaped;
  // Each UTF-8 é (2 bytes) becomes Latin-1 0xE9 and then the 4-byte escape \351. The expected 50
  // escapes, 200 bytes in all, show that the default cap counts output bytes, not input
  // characters.
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  for (int i = 0; i < 50; ++i) escaped += "\\351";
  EXPECT_EQ(host::DscText(accented), "(" + escaped + ")");
  // With a cap of 3, "ab" uses 2 bytes. The escape \( would need 2 more, so it is dropped whole
  // rather than cut in half.
  EXPECT_EQ(host::DscText("ab(", 3), "(ab)");
}

TEST(JobDescription, DefaultJobIsThreeA4Pages) {
  host::JobDescription job;
  std::string error;
  ASSERT_TRUE(host::ParseJobDescription(host::DefaultJobDescription(), &job, &error)) << error;
  // The built-in default job must parse and describe three A4 pages. Other tests rely on its "3
  // pages" count.
  EXPECT_EQ(job.PagesToPrint(), 3u);
  EXPECT_EQ(job.devmode.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(std::u16string(job.devmode.dmFormName), u"A4");
}

TEST(JobDescription, FieldsAndRepeatedPages) {
  host::JobDescription job;
  std::string error;
  ASSERT_TRUE(host::ParseJobDescription(
      R"({"document": "d", "jobId": 7, "datatype": "EMF", "copies": 3, "collate": true,
          "pageCount": 5, "pages": [{"lines": ["one"]}, {"lines": ["two"]}],
          "devmode": {"dmPaperSize": 1, "dmDuplex": 2, "dmOrientation": 2},
          "features": {"Duplex": "DuplexTumble"}, "private": {"jobName": "x"}})",
      &job, &error))
      << error;
  // datatype "EMF" sets the emf flag, and collate true is stored as dmCollate 1.
  EXPECT_TRUE(job.emf);
  EXPECT_EQ(job.jobId, 7u);
  EXPECT_EQ(job.devmode.dmCopies, 3);
  EXPECT_EQ(job.devmode.dmCollate, 1);
  EXPECT_EQ(job.devmode.dmDuplex, 2);
  // The job names no form, so the form name comes from dmPaperSize 1.
  EXPECT_EQ(std::u16string(job.devmode.dmFormName), u"Letter");
  // pageCount 5 wins over the two listed pages.
  EXPECT_EQ(job.PagesToPrint(), 5u);
  // Pages are reused in turn: zero-based index 4 gives 4 mod 2 = 0, the first listed page.
  EXPECT_EQ(job.Page(4).lines.at(0), "one");
  EXPECT_EQ(job.features.at("Duplex"), "DuplexTumble");
  EXPECT_TRUE(job.privateFields.is_object());
}

TEST(JobDescription, ErrorsNameTheJsonPath) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"colour": 1})", "$.colour: unknown key"},
      {R"({"devmode": {"dmOrientation": 3}})",
       "$.devmode.dmOrientation: expected a number from 1 to 2"},
      {R"({"devmode": {"dmPaperSize": 999, "dmPaperWidth": 0}})",
       "$.devmode.dmPaperSize: unknown paper size 999"},
      {R"({"devmode": {"dmCopies": 70000}})", "$.devmode.dmCopies: expected an integer"},
      {R"({"devmode": {"dmPaper": 9}})", "$.devmode: unknown DEVMODE member 'dmPaper'"},
      {R"({"devmode": {"dmFormName": "a form name far longer than thirty-one"}})",
       "$.devmode.dmFormName: longer than 31 characters"},
      {R"({"pages": [{"lines": ["a"]}, {"lines": [1]}]})",
       "$.pages[1].lines[0]: expected a string"},
      {R"({"pages": [{"text": []}]})", "$.pages[0].text: unknown key"},
      {R"({"pages": [{"escapes": [{"escape": 3885, "afterWatermarkGlyphs": -1}]}]})",
       "$.pages[0].escapes[0].afterWatermarkGlyphs: expected a number from 0"},
      {R"({"datatype": "PCL"})", "$.datatype: expected \"RAW\" or \"EMF\""},
      {R"({"jobId": -1})", "$.jobId: expected a number from 1 to"},
      {R"({"features": {"Duplex": 2}})", "$.features.Duplex: expected a string"},
      {R"({"privateSection": "maybe"})", "$.privateSection: expected \"stored\" or \"none\""},
      {R"([1, 2])", "$: expected an object"},
      {R"({"document": )", "$: not valid JSON"},
  };
  for (const auto& c : cases) {
    host::JobDescription job;
    std::string error;
    EXPECT_FALSE(host::ParseJobDescription(c.json, &job, &error)) << c.json;
    // rfind at position 0 tests only that the message starts with the expected text. Wording after
    // it may change, for example the upper bound quoted for jobId.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.json << "\n" << error;
  }
}

// The core's whole sequence, with a stand-in plug-in that marks each injection point.
TEST(PrintJob, CoreDrivesTheSequenceInThePlatformsOrder) {
  const std::string out = TempPath("standin.prn");
  // No --job is given, so the default three-page job runs.
  const CommandRun run = Shell(kKvrend + " print --plugin " + kStandIn + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("3 pages"), std::string::npos) << run.out;
  const std::string s = ReadFile(out);
  // Markers 1 and 2 come before the %!PS-Adobe header, so those injection points write ahead of
  // the document itself.
  EXPECT_EQ(s.rfind("% fake 1\r\n% fake 2\r\n%!PS-Adobe-3.0\r\n", 0), 0u) << s.substr(0, 200);
  EXPECT_EQ(Count(s, "%%Page: "), 3u);
  // Each marker sits where the platform puts its injection point.
  const std::vector<std::string> order = {"% fake 11\r\n%%EndComments\r\n",
                                          "%%BeginSetup\r\nKVCore begin\r\n% fake 16\r\n",
                                          "% fake 17\r\n/framenup F d\r\n%%EndSetup\r\n",
                                          "%%Page: 1 1\r\n%%BeginPageSetup\r\n% fake 101\r\n",
                                          "% fake 102\r\n%%EndPageSetup\r\n",
                                          "% fake 105\r\nkvep\r\n",
                                          "%%Page: 3 3\r\n",
                                          "%%Trailer\r\n% fake 18\r\n",
                                          "% fake 19\r\n%%EOF\r\n"};
  // Each search starts where the previous piece was found, so a piece that exists but appears
  // earlier fails as out of order.
  size_t at = 0;
  for (const auto& piece : order) {
    const size_t found = s.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece;
    at = found;
  }
  // The last piece must end the file: nothing may follow %%EOF.
  EXPECT_EQ(s.size(), at + std::string("% fake 19\r\n%%EOF\r\n").size());
  // The title and the page text keep their escaped parentheses and backslash in the output, the
  // same escaping checked in TextCannotLeaveItsString.
  EXPECT_NE(s.find("%%Title: (Quarterly report \\(draft\\).docx)"), std::string::npos);
  EXPECT_NE(s.find("(Questions to finance \\\\ planning \\(room 2.14\\).)"), std::string::npos);
  // Ghostscript gets only the text from the header on, without the plug-in's prefix.
  const CommandRun gs = Ghostscript(s.substr(s.find("%!PS-Adobe")));
  EXPECT_EQ(gs.status, 0) << gs.out;
  // An empty output means Ghostscript reported no error and no warning.
  EXPECT_EQ(gs.out, "");
}

// "-o -" is standard output, not a file named "-".
TEST(PrintJob, DashIsStandardOutput) {
  const std::string dir = TempPath("dash");
  ASSERT_EQ(Shell("mkdir -p " + dir).status, 0);
  const CommandRun run = Shell("cd " + dir + " && " + kKvrend + " print -o - > stream.prn");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string s = ReadFile(dir + "/stream.prn");
  // The stream starts with the PJL Universal Exit Language sequence, so the plug-in's prefix
  // reached standard output.
  EXPECT_EQ(s.rfind("\x1B%-12345X", 0), 0u);
  EXPECT_NE(s.find("%%EOF\r\n"), std::string::npos);
  EXPECT_NE(Shell("test -e " + dir + "/-").status, 0);
}

// The default job through kvrend01 itself: whatever the plug-in puts in front is a PJL job
// header, the document is the core's with one page comment per page, and it renders.
TEST(PrintJob, DefaultJobEndToEndThroughThePlugin) {
  const std::string out = TempPath("default.prn");
  const CommandRun run = Shell(kKvrend + " print -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string s = ReadFile(out);
  const size_t ps = s.find("%!PS-Adobe-3.0\r\n%%Title: (Quarterly report \\(draft\\).docx)\r\n");
  ASSERT_NE(ps, std::string::npos) << s.substr(0, 300);
  // A prefix is allowed but not required. When one exists, it must begin with the PJL exit
  // sequence.
  if (ps > 0) {
    EXPECT_EQ(s.rfind("\x1B%-12345X", 0), 0u) << s.substr(0, ps);
  }
  EXPECT_EQ(Count(s, "%%Page: "), 3u);
  EXPECT_NE(s.find("%%Trailer\r\n"), std::string::npos);
  EXPECT_NE(s.find("%%EOF\r\n"), std::string::npos);
  const CommandRun gs = Ghostscript(s.substr(ps));
  EXPECT_EQ(gs.status, 0) << gs.out;
  EXPECT_EQ(gs.out, "");
}

TEST(PrintJob, AnnotateNamesPointRouteAndCoreParts) {
  const CommandRun run = Shell(kKvrend + " print --annotate --plugin " + kStandIn);
  ASSERT_EQ(run.status, 0) << run.out;
  // In --annotate output each written chunk is shown after "  | ", with CR and LF written as the
  // literal \r\n. Each chunk is labelled with its route and its injection point.
  EXPECT_NE(run.out.find("plug-in, route A/B (DrvWriteSPBuf) at PSINJECT_BEGINSTREAM (1)\n"
                         "  | % fake 1\\r\\n\n"),
            std::string::npos)
      << run.out.substr(0, 400);
  EXPECT_NE(run.out.find("plug-in, route C (DrvWriteSpoolBuf) at PSINJECT_ENDSETUP (17)\n"
                         "  | /framenup F d\\r\\n\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("core: procset\n"), std::string::npos);
  EXPECT_NE(run.out.find("# 3 pages, "), std::string::npos);
  EXPECT_NE(run.out.find("through the plug-in's WritePrinter"), std::string::npos);
}

// The core's private section comes from the plug-in's DevMode DEFAULT and is validated as an
// application's document properties do, with or without named fields; a job's named fields
// reach the dispatcher (N-up without borders writes its frame flag).
TEST(PrintJob, StoredSectionComesFromThePluginsDefault) {
  struct Case {
    const char* job;
    const char* from;
    bool frameFlag;
  } cases[] = {
      {"{}", "stored private section: DevMode DEFAULT, DevMode VALIDATE, DevMode VALIDATE\n",
       false},
      {R"({"private": {"pagesPerSheetIndex": 2}})",
       "stored private section: DevMode DEFAULT, DevMode VALIDATE, the job's fields, DevMode "
       "VALIDATE\n",
       true},
  };
  for (const auto& c : cases) {
    const std::string job = WriteFile("section.json", c.job);
    const CommandRun run = Shell(kKvrend + " print --annotate --job " + job);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(c.from), std::string::npos) << c.job << "\n" << run.out;
    // The frame flag appears only when the job's fields reach the dispatcher. Here
    // pagesPerSheetIndex 2 gives N-up without borders.
    EXPECT_EQ(run.out.find("at PSINJECT_ENDSETUP (17)\n  | /framenup F d\n") != std::string::npos,
              c.frameFlag)
        << c.job;
  }
}

// A job without private fields is validated like any other: its settings take the job's copies,
// so the usage record counts its pages.
TEST(PrintJob, JobWithoutPrivateFieldsIsCountedByTheUsageRecord) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  // Turns on usage data in the example machine so that kvrend records usage calls in the machine
  // written by --machine-out.
  machine["outside"]["usageData"] = true;
  const std::string machineFile = WriteFile("usage-machine.json", machine.dump());
  const std::string job =
      WriteFile("usage.json", R"({"document": "u", "datatype": "EMF", "pageCount": 3,
                        "devmode": {"dmCopies": 2}})");
  const std::string shown = TempPath("usage-out.json");
  const CommandRun run = Shell(kKvrend + " print --machine " + machineFile + " --job " + job +
                               " -o " + TempPath("usage.prn") + " --machine-out " + shown);
  ASSERT_EQ(run.status, 0) << run.out;
  std::ifstream out(shown);
  const nlohmann::json after = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(after.is_object());
  const auto& calls = after["outside"]["usageCalls"];
  ASSERT_TRUE(calls.is_array()) << after["outside"].dump();
  // Three pages times two copies gives the expected item value of 6. This confirms the validated
  // settings took dmCopies 2 even though the job has no private fields.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetItemNumber 1 6"), calls.end())
      << calls.dump();
}

// A job that names no sending machine was sent from this computer: the spooler's record names
// the machine's own computer name, so the plug-in treats the job as local.
TEST(PrintJob, JobWithoutAMachineComesFromThisComputer) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  nlohmann::json machine = nlohmann::json::parse(in);
  // Renames the machine's own computer so the record below can only come from the registry, not
  // from the example's default.
  for (auto& entry : machine["registry"])
    if (entry.value("name", "") == "ComputerName") entry["data"] = "PC-FINANCE";
  const std::string machineFile = WriteFile("local-machine.json", machine.dump());
  const std::string job = WriteFile("local.json", R"({"document": "l", "jobId": 31})");
  const std::string shown = TempPath("local-out.json");
  const CommandRun run = Shell(kKvrend + " print --machine " + machineFile + " --job " + job +
                               " -o " + TempPath("local.prn") + " --machine-out " + shown);
  ASSERT_EQ(run.status, 0) << run.out;
  std::ifstream out(shown);
  const nlohmann::json after = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(after.is_object());
  // The job has no "machine" key. The spooler record uses the local computer name with the UNC
  // prefix, which is two backslashes in JSON.
  EXPECT_EQ(after["queue"]["jobs"]["31"]["machine"], "\\\\PC-FINANCE") << after["queue"].dump();
}

// Hostile page text and a long document stay inside their strings; Ghostscript shows every page.
TEST(PrintJob, HostileTextRendersAsText) {
  // The title closes a PostScript string and calls quit. One line tries showpage and quit, another
  // is two backslashes, and the last holds é and €, which lies outside Latin-1.
  const std::string job = WriteFile("hostile.json", R"({"document": "a) quit (b\\", "pageCount": 4,
      "pages": [{"lines": [") showpage quit (", "\\\\", "\u00e9\u20ac"]}]})");
  const std::string out = TempPath("hostile.prn");
  const CommandRun run =
      Shell(kKvrend + " print --plugin " + kStandIn + " --job " + job + " -o " + out);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string s = ReadFile(out);
  // The hostile line must appear only in escaped form.
  EXPECT_NE(s.find("(\\) showpage quit \\()"), std::string::npos);
  // The appended line runs after the document and prints Ghostscript's page counter. "pages: 4"
  // shows that no text ended the program early and that every page reached the device.
  const std::string ps = s.substr(s.find("%!PS-Adobe")) +
                         "\n(pages: ) print currentpagedevice /PageCount get == flush\n";
  const CommandRun gs = Ghostscript(ps);
  EXPECT_EQ(gs.status, 0) << gs.out;
  EXPECT_NE(gs.out.find("pages: 4"), std::string::npos) << gs.out;
}

// A job the plug-in cannot enable: no private section. The message names the call and the
// last error, and no output file is left behind.
TEST(PrintJob, FailedEnablePdevIsReported) {
  const std::string job = WriteFile("nosection.json", R"({"privateSection": "none"})");
  const std::string out = TempPath("nosection.prn");
  for (const std::string& plugin : {std::string(), " --plugin " + kStandIn}) {
    const CommandRun run = Shell(kKvrend + " print --job " + job + " -o " + out + plugin);
    // A failed EnablePDEV exits with status 1 and a message giving the HRESULT and the last error.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("kvrend print: EnablePDEV failed: HRESULT 0x80004005, last error 13 "
                           "(ERROR_INVALID_DATA)"),
              std::string::npos)
        << run.out;
    // Neither the output file nor its .partial companion may remain.
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_FALSE(std::ifstream(out + ".partial").good());
  }
}

TEST(PrintJob, UsageAndInputErrors) {
  const std::string bad = WriteFile("bad.json", R"({"pages": [{"lines": "x"}]})");
  struct Case {
    std::string args;
    // Status 2 marks bad arguments, 1 marks a job that cannot be read or parsed, and 0 marks
    // --help.
    int status;
    std::string text;
  } cases[] = {
      {"print --bogus", 2, "kvrend print: unknown argument '--bogus'"},
      {"print --job", 2, "kvrend print: --job needs a value"},
      {"print --job " + bad, 1, bad + ": $.pages[0].lines: expected an array"},
      {"print --job /nonexistent/job.json", 1, "/nonexistent/job.json: cannot be read"},
      {"print --job /dev/zero", 1, "/dev/zero: larger than 64 MiB"},
      {"print --help", 0, "usage: kvrend print"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Shell(kKvrend + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
