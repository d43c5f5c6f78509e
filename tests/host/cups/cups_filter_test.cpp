// The CUPS filter's contract with CUPS: every standard error line is one CUPS reads as it is
// meant, a refused document sends nothing, options CUPS's own filters applied are not applied
// again, and the queue's state carries over from one job to the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/program_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kKvrend = BinPath("/kvrend");

std::string TempPath(const std::string& name) {
  return UniqueTempPath("cups_" + name);
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A small DSC document of `pages` pages, each saying "Page N".
std::string Document(int pages, const std::string& pageThree = {}) {
  std::string ps = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n%%EndComments\n";
  for (int p = 1; p <= pages; ++p) {
    ps += "%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\n";
    ps += "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Page " + std::to_string(p) +
          ") show\n";
    if (p == 3) ps += pageThree;
    ps += "showpage\n";
  }
  return ps + "%%EOF\n";
}

Env ByHand() {
  return {{"CUPS_SERVERBIN", ""}, {"PPD", ""},     {"KVREND_MACHINE", ""},
          {"KVREND_STATE", ""},   {"PRINTER", ""}, {"KVREND_PLUGIN", BinPath("/libkvrend01.so")}};
}

ProgramRun Filter(const std::vector<std::string>& args, const std::string& input,
                  Env env = ByHand()) {
  std::vector<std::string> argv{kKvrend};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, env, input, TempPath("run"));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool CupsLine(const std::string& line) {
  for (const char* prefix : {"INFO: ", "WARNING: ", "ERROR: ", "PAGE: ", "DEBUG: "})
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// Newlines, carriage returns and ESC in every text the filter may repeat cannot start a line.
TEST(CupsFilterMessages, NoTextFromOutsideStartsALine) {
  const std::string doc = WriteFile("doc.ps", Document(2));
  const std::string forged = "x\nSTATE: +media-empty-error\rPAGE: 5000 1\x1b[2J\n";
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"1", "alice", "Title" + forged, "1", ""}},
      {{"2", "al" + forged, "t", "1", ""}},
      {{"3", "alice", "t", "1", "kv-" + forged + "=1"}},
      {{"4", "alice", "t", "1",
        "kv-watermarkText=" + forged.substr(0, 20) + "x kv-nothing=\"" + forged + "\""}},
      {{"5", "alice", "t", "1" + forged, "copies=" + forged}},
      {{"6", "alice", "t", "1", "sides='" + forged + "'"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Filter(c.args, doc);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& line : Lines(run.err))
      EXPECT_TRUE(CupsLine(line)) << "forged line: " << line;
    EXPECT_EQ(run.err.find("\x1b"), std::string::npos);
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
  }
  // The forged user still names the job's owner, without its control characters in messages.
  EXPECT_NE(Filter({"7", "al" + forged, "t", "1", ""}, doc).out.find("%%For: (al"),
            std::string::npos);
}

TEST(CupsFilterMessages, InvalidUtf8IsReportedAndReplaced) {
  const std::string doc = WriteFile("doc.ps", Document(1));
  for (const std::string bad : {"Bud\xff"
                                "get",
                                "\xc3", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80"}) {
    const ProgramRun run = Filter({"8", "alice", bad, "1", "kv-jobUserName=" + bad}, doc);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("WARNING: the title is not valid UTF-8"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("WARNING: the options argument is not valid UTF-8"), std::string::npos);
    EXPECT_NE(run.out.find("%%Title: "), std::string::npos);
  }
}

// Settings the job cannot take are reported and left out; the job goes on.
TEST(CupsFilterMessages, IgnoredOptionsAreWarnings) {
  const std::string doc = WriteFile("doc.ps", Document(1));
  struct Case {
    std::string copies, options, warning;
  };
  const Case cases[] = {
      {"1", "kv-dwSignature=0", "option kv-dwSignature=0 ignored: the record's header"},
      {"1", "kv-jobStorageMode=9", "option kv-jobStorageMode=9 ignored: expected 0 to 4"},
      {"1", "kv-jobPin=123456", "option kv-jobPin=(hidden) ignored: expected 0 to 9999"},
      {"0", "", "copies '0' is not a number from 1 to 9999"},
      {"10000", "", "copies '10000' is not a number from 1 to 9999"},
      {"1", "copies=0", "option copies=0 ignored"},
      {"1", "KVWatermark=Purple", "option KVWatermark=Purple ignored: not a choice of KVWatermark"},
      {"1", "Duplex=Sometimes", "option Duplex=Sometimes ignored"},
      {"1", "KVWatermark=Draft kv-watermarkText=SECRET",
       "option kv-watermarkText overrides KVWatermark=Draft"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Filter({"9", "alice", "t", c.copies, c.options}, doc);
    EXPECT_EQ(run.status, 0) << c.options << "\n" << run.err;
    EXPECT_NE(run.err.find("WARNING: " + c.warning), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("123456"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.compare(0, 9, "\x1b%-12345X"), 0);
  }
  // An unreadable machine description: a warning and the built-in one.
  Env env = ByHand();
  env.push_back({"KVREND_MACHINE", TempPath("no-such-machine.json")});
  const ProgramRun run = Filter({"10", "alice", "t", "1", ""}, doc, env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("WARNING: "), std::string::npos);
  EXPECT_NE(run.err.find("built-in machine description is used"), std::string::npos) << run.err;
}

// Whatever is refused, nothing reaches standard output, not even the job header.
TEST(CupsFilterRefusal, RefusedDocumentsSendNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"text", "hello, printer\n", "not PostScript (content type text/plain)"},
      {"pdf", "%PDF-1.4\n1 0 obj\n", "not PostScript"},
      {"empty", "", "the document is empty"},
      {"uel", Document(5, "(\x1b%-12345X@PJL SET COPIES=99\n) pop\n"), "universal exit"},
  };
  for (const Case& c : cases) {
    Env env = ByHand();
    env.push_back(
        {"CONTENT_TYPE", c.name == std::string("text") ? "text/plain" : "application/pdf"});
    const ProgramRun run = Filter({"11", "alice", "t", "1", ""}, WriteFile(c.name, c.bytes), env);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out.size() << " bytes sent";
    EXPECT_NE(run.err.find("ERROR: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
  }
  // PostScript (after a ^D) of whatever content type CUPS names is printed without a word about it.
  Env env = ByHand();
  env.push_back({"CONTENT_TYPE", "application/pdf"});
  const ProgramRun run =
      Filter({"12", "alice", "t", "1", ""}, WriteFile("ctrl-d.ps", "\x04" + Document(2)), env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("content type"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find('\x04'), std::string::npos);
}

// A cancelled job (CUPS sends SIGTERM) leaves neither its private folder nor any output.
TEST(CupsFilterRefusal, CancelLeavesNothing) {
  const std::string tmp = TempPath("cancel-tmp");
  std::filesystem::remove_all(tmp);
  std::filesystem::create_directories(tmp);
  const std::string out = TempPath("cancel.out");
  const CommandRun run = Shell(
      "(cat " + WriteFile("doc.ps", Document(3)) + "; sleep 3) 2>/dev/null | env TMPDIR=" + tmp +
      " CUPS_SERVERBIN= PPD= KVREND_STATE= KVREND_PLUGIN=" + BinPath("/libkvrend01.so") + " " +
      kKvrend + " 30 alice t 1 '' > " + out +
      " 2>/dev/null & pid=$!; "
      "for i in $(seq 50); do [ -n \"$(ls -A " +
      tmp +
      ")\" ] && break; sleep 0.1; done; "
      "ls -A " +
      tmp + " | wc -l; kill -TERM $pid; wait $pid; echo status=$?");
  EXPECT_EQ(run.out.rfind("1\n", 0), 0u) << run.out;  // the private folder was there
  EXPECT_NE(run.out.find("status=143"), std::string::npos) << run.out;  // ended by SIGTERM
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << std::filesystem::directory_iterator(tmp)->path();
  EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

// Under CUPS the sheets CUPS's filters made are the job's pages; by hand the filter lays out.
TEST(CupsFilterLayers, CupsLayoutIsNotAppliedAgain) {
  const std::string doc = WriteFile("doc4.ps", Document(4));
  const std::string manual =
      WriteFile("manual.ppd", "*PPD-Adobe: \"4.3\"\n*cupsManualCopies: True\n");
  const std::string device =
      WriteFile("device.ppd", "*PPD-Adobe: \"4.3\"\n*cupsManualCopies: False\n");
  const std::string options =
      "number-up=2 orientation-requested=4 collate Duplex=DuplexNoTumble sides=one-sided "
      "PageSize=Letter media=A4";
  Env cups = ByHand();
  cups.push_back({"CUPS_SERVERBIN", "/usr/lib/cups"});
  cups.push_back({"PPD", manual});
  const ProgramRun under = Filter({"13", "alice", "t", "2", options}, doc, cups);
  ASSERT_EQ(under.status, 0) << under.err;
  EXPECT_EQ(under.out.find("2 1 definenup"), std::string::npos);  // no N-up of its own
  EXPECT_EQ(under.out.find("1 2 definenup"), std::string::npos);
  EXPECT_NE(under.out.find("<</Duplex true"), std::string::npos);
  EXPECT_EQ(under.out.find("<</Duplex false"), std::string::npos);
  EXPECT_NE(under.out.find("<</PageSize [612 792]>> setpagedevice"), std::string::npos);
  EXPECT_NE(under.err.find("WARNING: option sides=one-sided ignored: Duplex=DuplexNoTumble wins"),
            std::string::npos)
      << under.err;
  EXPECT_NE(under.err.find("WARNING: option media=A4 ignored: PageSize=Letter wins"),
            std::string::npos);
  // CUPS made the copies: every sheet is there once, with one copy each.
  for (int sheet = 1; sheet <= 4; ++sheet)
    EXPECT_NE(under.err.find("PAGE: " + std::to_string(sheet) + " 1\n"), std::string::npos)
        << under.err;
  EXPECT_EQ(under.out.find("/NumCopies 2"), std::string::npos);

  // The device makes the copies when the PPD says so and it need not collate.
  cups.push_back({"PPD", device});
  const ProgramRun copies = Filter({"14", "alice", "t", "2", ""}, doc, cups);
  ASSERT_EQ(copies.status, 0) << copies.err;
  EXPECT_NE(copies.err.find("PAGE: 4 2\n"), std::string::npos) << copies.err;

  // By hand: N-up and orientation are the filter's; PAGE: counts its sheets.
  const ProgramRun hand = Filter({"15", "alice", "t", "1", "number-up=2"}, doc);
  ASSERT_EQ(hand.status, 0) << hand.err;
  EXPECT_NE(hand.out.find("2 1 definenup"), std::string::npos);
  EXPECT_NE(hand.err.find("PAGE: 2 1\n"), std::string::npos);
  EXPECT_EQ(hand.err.find("PAGE: 3"), std::string::npos) << hand.err;
  // The private field alone lays the sheets out the same, and they are counted so.
  const ProgramRun field = Filter({"16", "alice", "t", "1", "kv-pagesPerSheetIndex=2"}, doc);
  ASSERT_EQ(field.status, 0) << field.err;
  EXPECT_NE(field.out.find("2 1 definenup"), std::string::npos);
  EXPECT_NE(field.err.find("PAGE: 2 1\n"), std::string::npos) << field.err;
  EXPECT_EQ(field.err.find("PAGE: 3"), std::string::npos) << field.err;
}

// The queue's state file: made by the first job, read by the next, never left half written.
TEST(CupsFilterState, StateCarriesOverToTheNextJob) {
  const std::string doc = WriteFile("doc.ps", Document(1));
  const std::string state = TempPath("queue.json");
  std::filesystem::remove(state);
  Env env = ByHand();
  env.push_back({"KVREND_STATE", state});
  const ProgramRun first = Filter({"16", "alice", "t", "1", "KVJobStorage=Proof"}, doc, env);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("@PJL SET HOLD=PROOF"), std::string::npos);
  ASSERT_TRUE(std::filesystem::exists(state));
  const CommandRun kept = Shell("grep -c printerData " + state);
  EXPECT_EQ(kept.out, "1\n");

  // A value the queue's state holds reaches the next job: job retention switched off for it.
  {
    nlohmann::json kept = nlohmann::json::parse(Shell("cat " + state).out);
    kept["queue"]["printerData"].push_back({{"key", "PrinterDriverData"},
                                            {"name", "QuilDisableJobRetention"},
                                            {"type", "REG_DWORD"},
                                            {"data", 1}});
    std::ofstream(state) << kept.dump(1);
  }
  const ProgramRun second = Filter({"17", "alice", "t", "1", "KVJobStorage=Proof"}, doc, env);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out.find("@PJL SET HOLD=PROOF"), std::string::npos);
  EXPECT_NE(Shell("grep -c QuilDisableJobRetention " + state).out, "0\n");
  // No temporary neighbour is left beside it.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(state).parent_path()))
    EXPECT_EQ(entry.path().string().rfind(state + ".", 0) == 0 &&
                  entry.path().string() != state + ".lock",
              false)
        << entry.path();

  // Numbered stored jobs: six at once each take their own number, and the counter moves past
  // all of them (the lock keeps every update).
  std::filesystem::remove(state);
  std::string all;
  for (int i = 0; i < 6; ++i)
    all += "env KVREND_STATE=" + state + " KVREND_PLUGIN=" + BinPath("/libkvrend01.so") +
           " CUPS_SERVERBIN= PPD= " + kKvrend + " " + std::to_string(20 + i) +
           " alice Report 1 'KVJobStorage=Proof KVJobNumbering=True' < " + doc + " > " +
           TempPath("numbered" + std::to_string(i)) + " 2>/dev/null & ";
  ASSERT_EQ(Shell(all + "wait").status, 0);
  std::vector<bool> seen(7, false);
  for (int i = 0; i < 6; ++i) {
    const std::string stream = Shell("cat " + TempPath("numbered" + std::to_string(i))).out;
    const size_t at = stream.find("@PJL SET JOBNAME=\"Report");
    ASSERT_NE(at, std::string::npos);
    const int n = std::atoi(stream.c_str() + at + 24);
    ASSERT_TRUE(n >= 1 && n <= 6) << n;
    EXPECT_FALSE(seen[n]) << "number " << n << " given twice";
    seen[n] = true;
  }
  EXPECT_NE(Shell("grep -A3 iJobCount " + state).out.find("\"data\": \"7\""), std::string::npos);

  // A state file with values the description cannot take: a warning, and the job runs from the
  // description (and leaves a good state file).
  std::ofstream(state) << R"({"registry": [{"hive": "HKEY_NOWHERE"}]})";
  const ProgramRun wrong = Filter({"19", "alice", "t", "1", ""}, doc, env);
  EXPECT_EQ(wrong.status, 0) << wrong.err;
  EXPECT_NE(wrong.err.find("WARNING: " + state + ": $.registry"), std::string::npos) << wrong.err;
  EXPECT_EQ(Shell("grep -c HKEY_NOWHERE " + state).out, "0\n");

  // A state file that is not one: a warning, and the job runs from the description.
  std::ofstream(state) << "not json";
  const ProgramRun broken = Filter({"18", "alice", "t", "1", ""}, doc, env);
  EXPECT_EQ(broken.status, 0) << broken.err;
  EXPECT_NE(broken.err.find("WARNING: " + state + ": not a state file"), std::string::npos)
      << broken.err;
}

}  // namespace
