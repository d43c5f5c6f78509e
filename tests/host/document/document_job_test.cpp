// Jobs through the reference core and the real plug-in: copies sent again from the capture,
// secure jobs handed to the encryption module, escapes listed per page, and the preview
// application launched for the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/job_runner.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "platform/files.h"
#include "platform/sim/machine.h"
#include "platform/sim/process_state.h"
#include "platform/text_codec.h"
#include "preview/preview_log.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

// Collects every fragment into stream, and each note as "heading|bytes"; streamAtNote holds the
// length of stream when each note arrived, so a test can cut the stream at a given note.
class Notes final : public host::FragmentListener {
 public:
  void OnFragment(const host::Fragment& f) override {
    stream.append(reinterpret_cast<const char*>(f.bytes), f.size);
  }
  void OnNote(std::string_view heading, const BYTE* bytes, size_t size) override {
    notes.push_back(std::string(heading) + "|" +
                    std::string(reinterpret_cast<const char*>(bytes), size));
    streamAtNote.push_back(stream.size());
  }
  // The bytes of the notes whose heading contains `part`, joined.
  std::string Joined(const std::string& part, size_t* count = nullptr) const {
    std::string bytes;
    size_t n = 0;
    for (const auto& note : notes) {
      // The heading is taken up to the first '|', and part only needs to occur somewhere in it.
      const size_t bar = note.find('|');
      if (note.substr(0, bar).find(part) == std::string::npos) continue;
      bytes += note.substr(bar + 1);
      ++n;
    }
    if (count) *count = n;
    return bytes;
  }
  std::string stream;
  std::vector<size_t> streamAtNote;
  std::vector<std::string> notes;
};

class DocumentJobTest : public ::testing::Test {
 protected:
  void SetUp() override { kv::PreviewLog::ResetForTesting(); }
  // Waits for launched child processes before resetting the preview log and the simulated machine,
  // so nothing from one test is left for the next.
  void TearDown() override {
    EXPECT_TRUE(sim::WaitForChildren(6000));
    kv::PreviewLog::ResetForTesting();
    sim::machine().Reset();
  }
  // The default machine with `extra` sections merged in.
  void LoadMachine(const nlohmann::ordered_json& extra) {
    // A top-level object found on both sides is merged with update(value, true), which merges
    // nested objects recursively but replaces arrays; any other value replaces the key. For
    // example, {"features": {"DeviceIsMulcop": "TRUE"}} adds one feature and keeps the default
    // ones.
    auto machine = nlohmann::ordered_json::parse(host::DefaultMachineDescription());
    for (const auto& [key, value] : extra.items()) {
      if (value.is_object() && machine.contains(key) && machine[key].is_object())
        machine[key].update(value, true);
      else
        machine[key] = value;
    }
    std::string error;
    ASSERT_TRUE(host::LoadMachineDescription(machine.dump(), &setup_, &error)) << error;
  }
  // A job that fails to parse returns false before anything runs; otherwise the kvrend01 plug-in
  // runs with notes_ listening and the printer's output appended to spooled_, and only the success
  // flag and error are passed back.
  bool Run(const std::string& jobJson, std::string* error) {
    host::JobDescription job;
    if (!host::ParseJobDescription(jobJson, &job, error)) return false;
    host::JobRunSettings settings;
    settings.pluginPath = BinLibrary("kvrend01");
    settings.listener = &notes_;
    settings.printerOutput = [this](const BYTE* b, size_t n) {
      spooled_.append(reinterpret_cast<const char*>(b), n);
    };
    host::JobRunResult result;
    return host::RunJob(setup_, job, settings, &result, error);
  }
  // Counts regular files in the simulated temp directory; each test expects zero after a job,
  // meaning the job removed every file it created.
  static size_t TempFiles() {
    size_t n = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(platform::HostPath(sim::machine().TempDirectory())))
      n += e.is_regular_file();
    return n;
  }
  host::MachineSetup setup_;
  Notes notes_;
  std::string spooled_;
};

TEST_F(DocumentJobTest, CollatedCopiesAreTheStreamThreeTimesUnlessTheDeviceCopies) {
  LoadMachine({});
  std::string error;
  ASSERT_TRUE(Run(R"({"copies": 3, "collate": true, "datatype": "RAW"})", &error)) << error;
  ASSERT_FALSE(notes_.stream.empty());
  // With 3 collated copies and no device copying, the listener's stream holds one copy while the
  // printer receives it three times; the two extra copies show up as notes made at DrvEndDoc, and
  // they are the only notes.
  EXPECT_EQ(spooled_, notes_.stream + notes_.stream + notes_.stream);
  // --annotate sees the two copies as bytes outside the stream, sent at the document's end.
  size_t notes = 0;
  EXPECT_EQ(notes_.Joined("outside the stream (DrvEndDoc)", &notes), notes_.stream + notes_.stream);
  EXPECT_EQ(notes, notes_.notes.size());
  EXPECT_EQ(TempFiles(), 0u);

  // The listener and spooled_ keep appending, so both are emptied before the second run.
  notes_ = Notes{};
  spooled_.clear();
  // With DeviceIsMulcop set, the device makes the copies, so the stream is sent once and no notes
  // are made.
  LoadMachine({{"features", {{"DeviceIsMulcop", "TRUE"}}}});
  ASSERT_TRUE(Run(R"({"copies": 3, "collate": true, "datatype": "RAW"})", &error)) << error;
  EXPECT_EQ(spooled_, notes_.stream);
  EXPECT_TRUE(notes_.notes.empty());
}

nlohmann::ordered_json SecureMachine() {
  return {{"outside", {{"encryptionModule", true}}},
          {"queue",
           {{"printerData",
             {{{"key", "PrinterDriverData\\JCTData"},
               {"name", "SecurePrintKeyProviders"},
               {"type", "REG_SZ"},
               {"data", "vx"}}}}}}};
}

TEST_F(DocumentJobTest, ASecureJobGoesToTheEncryptionModuleWithItsKey) {
  LoadMachine({});
  // The key entry is appended to the default printerData list by hand, because merging it through
  // LoadMachine would replace that array and lose the default entries.
  auto machine = nlohmann::ordered_json::parse(host::DefaultMachineDescription());
  machine["queue"]["printerData"].push_back(SecureMachine()["queue"]["printerData"][0]);
  machine["outside"] = SecureMachine()["outside"];
  std::string error;
  ASSERT_TRUE(host::LoadMachineDescription(machine.dump(), &setup_, &error)) << error;
  // "/j=Key 42" in the parameters becomes the key u"Key 42", and secureJobMode 1 sends the
  // document to the encryption module instead of the printer.
  ASSERT_TRUE(
      Run(R"({"jobId": 7, "parameters": "/j=Key 42", "private": {"secureJobMode": 1}})", &error))
      << error;
  EXPECT_EQ(spooled_, "");  // nothing in clear
  const auto& calls = sim::machine().Outside().encryption;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].key, u"Key 42");
  EXPECT_EQ(calls[0].fileBytes, notes_.stream);
  const auto& jobs = sim::machine().Spooler().jobs;
  // The parameters that carried the key are empty for job 7 in the first queue once the job is
  // done.
  EXPECT_EQ(jobs.begin()->second.at(7).parameters, u"");
  EXPECT_EQ(TempFiles(), 0u);

  // Without a key the document fails, saying why, and nothing is sent.
  spooled_.clear();
  // The machine is loaded again so the run without a key starts from the same state, with the
  // encryption list empty.
  ASSERT_TRUE(host::LoadMachineDescription(machine.dump(), &setup_, &error)) << error;
  EXPECT_FALSE(Run(R"({"private": {"secureJobMode": 1}})", &error));
  EXPECT_EQ(error,
            "DrvEndDoc failed: last error 5 (ERROR_ACCESS_DENIED): kvrend01: secure job not "
            "sent: no key arrived in the job's parameters");
  EXPECT_EQ(spooled_, "");
  EXPECT_TRUE(sim::machine().Outside().encryption.empty());
  EXPECT_EQ(TempFiles(), 0u);
}

// The first document is captured and its output suppressed (escape 3903); the second
// document's start sends the capture from the language switch, after a universal exit.
TEST_F(DocumentJobTest, StartOfDocumentReplayBeginsWithTheUniversalExit) {
  LoadMachine({});
  std::string error;
  // Job flag 16 and escape 3903 on the page, across two documents, give one 3903 answer per
  // document (two in all) plus the replay notes made at the second DrvStartDoc.
  ASSERT_TRUE(Run(R"({"documents": 2, "private": {"jobFlags": 16},
                      "pages": [{"lines": ["x"], "escapes": [{"escape": 3903}]}]})",
                  &error))
      << error;
  size_t answers = 0, replays = 0;
  notes_.Joined("escape 3903", &answers);
  const std::string sent = notes_.Joined("outside the stream (DrvStartDoc)", &replays);
  EXPECT_EQ(answers, 2u);
  ASSERT_GT(replays, 0u);
  EXPECT_EQ(answers + replays, notes_.notes.size());
  // The second note has to be a replay note, whose heading starts this way; streamAtNote[1] is
  // then the amount of stream produced before the replay, and that amount is taken as the first
  // document's capture.
  ASSERT_EQ(notes_.notes[1].rfind("the spooler received ", 0), 0u) << notes_.notes[1];
  const std::string first = notes_.stream.substr(0, notes_.streamAtNote[1]);
  // If the capture contains the language-switch marker, the replay is the universal exit followed
  // by the capture from that marker onward, and everything before the marker is dropped.
  const size_t marker = first.find("@PJL ENTER LANGUAGE=");
  if (marker == std::string::npos)
    EXPECT_EQ(sent, first);  // without the marker the capture goes as it is
  else
    EXPECT_EQ(sent, "\x1b%-12345X" + first.substr(marker));
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(DocumentJobTest, EscapesPerPageWithTheirAnswers) {
  LoadMachine({});
  std::string error;
  // Inputs are given as hex text: "26000000" is 4 bytes. Each pair of calls uses the same escape
  // with different sizes or inputs, and the two calls of a pair get different answers.
  ASSERT_TRUE(Run(R"({"pages": [{"lines": ["x"], "escapes": [
      {"escape": 3881, "outputSize": 24},
      {"escape": 3881, "outputSize": 23},
      {"escape": 8, "input": "26000000"},
      {"escape": 8, "input": "13000000"},
      {"escape": 3883, "inputSize": 499}]}]})",
                  &error))
      << error;
  ASSERT_EQ(notes_.notes.size(), 5u);
  EXPECT_EQ(notes_.notes[0].rfind("escape 3881 (input 0 bytes, output 24 bytes) answered 1, "
                                  "output:|",
                                  0),
            0u);
  // After the bar come 48 characters for the 24 output bytes, two per byte.
  EXPECT_EQ(notes_.notes[0].size(), notes_.notes[0].find('|') + 1 + 48);
  EXPECT_EQ(notes_.notes[1].rfind("escape 3881 (input 0 bytes, output 23 bytes) answered 0", 0),
            0u);
  EXPECT_EQ(notes_.notes[2], "escape 8 (input 4 bytes, output 0 bytes) answered 0|");
  EXPECT_EQ(notes_.notes[3], "escape 8 (input 4 bytes, output 0 bytes) answered 1|");
  EXPECT_EQ(notes_.notes[4], "escape 3883 (input 499 bytes, output 0 bytes) answered 1|");
}

TEST_F(DocumentJobTest, ThePreviewApplicationIsLaunchedForTheDocument) {
  const std::string record = UniqueTempPath("standin");
  // Any record file left from an earlier run is removed first, so a stale file cannot satisfy the
  // checks below.
  std::remove(record.c_str());
  LoadMachine({});
  auto machine = nlohmann::ordered_json::parse(host::DefaultMachineDescription());
  machine["outside"] = {
      {"programs", {{"C:\\Program Files\\VX\\vxpreview.exe", "kvpreview_standin"}}}};
  machine["queue"]["printerData"].push_back(
      {{"key", "PrinterDriverData"}, {"name", "VXPrintProof"}, {"type", "REG_DWORD"}, {"data", 1}});
  std::string error;
  ASSERT_TRUE(host::LoadMachineDescription(machine.dump(), &setup_, &error)) << error;
  const auto key = u"SOFTWARE\\Corvantis\\VX Publishing Center";
  // InstallDir and ExeName together give C:\Program Files\VX\vxpreview.exe, the path at the start
  // of the expected command line.
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"InstallDir", REG_SZ,
                                  sim::SzBytes(u"C:\\Program Files\\VX"));
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"ExeName", REG_SZ,
                                  sim::SzBytes(u"vxpreview.exe"));
  sim::machine().SetEnvironmentVariable(u"KVSTANDIN_RECORD", platform::FromUtf8(record));
  ASSERT_TRUE(Run(R"({"document": "Q3 \"final\"", "copies": 2})", &error)) << error;
  ASSERT_EQ(sim::machine().Processes().launches.size(), 1u);
  const auto& launch = sim::machine().Processes().launches[0];
  EXPECT_TRUE(launch.started);
  // Only the head and the tail are compared, because the value after -appname is not fixed by this
  // test.
  const std::u16string head =
      u"\"C:\\Program Files\\VX\\vxpreview.exe\" -printername \"KV LaserPrint 4250 PS\" "
      u"-papersize \"A4\" -width 2100 -length 2970 -orientation 1 -copies 2 -collation 0 "
      u"-appname \"";
  const std::u16string tail = u"\" -docname \"Q3 \\\"final\\\"\"";
  EXPECT_EQ(launch.commandLine.substr(0, head.size()), head);
  EXPECT_EQ(launch.commandLine.substr(launch.commandLine.size() - tail.size()), tail);
  ASSERT_TRUE(sim::WaitForChildren(6000));
  std::string seen;
  FILE* f = std::fopen(record.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buffer[8192];
  seen.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
  std::fclose(f);
  EXPECT_NE(seen.find("arg 12: 2\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("arg 18: Q3 \"final\"\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("env: GS_LIB=XXXX\n"), std::string::npos);
  EXPECT_NE(seen.find("fd: 0\nfd: 1\nfd: 2\ncwd:"), std::string::npos);
  EXPECT_NE(seen.find("stdin: end of file"), std::string::npos);
  EXPECT_TRUE(sim::machine().Processes().pipes.empty());
}

}  // namespace
