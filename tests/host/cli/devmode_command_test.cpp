// Runs the kvrend program's devmode subcommand on files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_zlib.h"
#include "devmode/layout_defaults.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace kv::devmode;

// Each test gets its own folder; Run writes kvrend's standard output and standard error to the
// files "out" and "err" there, and every Run overwrites both.
class DevmodeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name goes into the folder name, so each test has a folder of its own.
    dir_ = fs::path(UniqueTempPath(
        std::string("devmode-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Write stores raw bytes and WriteText stores text, each under a name in the test's folder.
  void Write(const std::string& name, const std::vector<BYTE>& data) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), data.size());
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
  }
  // Reads the whole file as bytes; a file that cannot be opened reads as the empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Exit status of `kvrend ARGS`, with stdout and stderr kept in files.
  int Run(const std::string& args) {
    // The shell line is built without quoting, so the paths must not contain spaces or shell
    // characters.
    const std::string command =
        BinPath("/kvrend ") + args + " >" + Path("out") + " 2>" + Path("err");
    // std::system returns a wait status; a run ended by a signal gives -1, which matches none of
    // the expected statuses 0, 1 and 2.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Fills a working form of kWorkingFormSize bytes with A4 paper and default source 15, compresses
  // it, and copies out the first 5096 bytes, the size of a stored form, while holder still exists.
  std::vector<BYTE> StoredDefault() {
    DEVMODEW dm{};
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmDefaultSource = 15;
    std::vector<BYTE> working(kWorkingFormSize);
    FillDefaults(working.data(), {&dm, u"jdoe", 49});
    DevModeZLIB holder;
    const BYTE* stored = holder.Compress(working.data(), working.size());
    return {stored, stored + 5096};
  }

  fs::path dir_;
};

// show must print every field in kFields except the Reserved ones, and no reserved field at all.
TEST_F(DevmodeCommandTest, ShowPrintsEveryFieldOfAStoredRecord) {
  Write("stored.bin", StoredDefault());
  ASSERT_EQ(Run("devmode show " + Path("stored.bin")), 0) << Read("err");
  const auto shown = nlohmann::json::parse(Read("out"));
  for (const Field& f : kFields) {
    EXPECT_EQ(shown.contains(std::string(f.name)), f.type != FieldType::Reserved) << f.name;
  }
  // The signature shown is the working one, so show reports the decompressed record, not the
  // stored bytes.
  EXPECT_EQ(shown["dwSignature"], kWorkingSignature);
  EXPECT_EQ(shown["watermarkText"], " [none]");
  EXPECT_EQ(shown["tag1"], 0x48425050u);
}

// Packs a JSON object onto a base record, shows the result, and compares each given value; arrays
// are compared element by element and objects member by member, so extra members in the shown
// output do not count against it.
TEST_F(DevmodeCommandTest, PackThenShowRoundTripsAJsonObject) {
  const nlohmann::json object = {
      {"watermarkText", "Entwurf \u00fc"},
      {"watermarkAngle", -30},
      {"pageScaleFactor", 0.75},
      {"appExeName", "WORD.EXE"},
      {"paperNames", {"Plain", "Recycled"}},
      {"pageExceptions", {{{"name", "Cover"}, {"inUse", 1}, {"source", 1003}}}},
      {"paperSelection", {{{"source", 7}, {"media", 2}}}},
  };
  WriteText("in.json", object.dump());
  Write("base.bin", StoredDefault());
  ASSERT_EQ(Run("devmode pack " + Path("in.json") + " --base " + Path("base.bin") + " -o " +
                Path("packed.bin")),
            0)
      << Read("err");
  EXPECT_EQ(Read("packed.bin").size(), 5096u);
  ASSERT_EQ(Run("devmode show " + Path("packed.bin")), 0) << Read("err");
  const auto shown = nlohmann::json::parse(Read("out"));
  for (const auto& [name, value] : object.items()) {
    if (value.is_array()) {
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i].is_object()) {
          for (const auto& [member, v] : value[i].items())
            EXPECT_EQ(shown[name][i][member], v) << name << "[" << i << "]." << member;
        } else {
          EXPECT_EQ(shown[name][i], value[i]) << name << "[" << i << "]";
        }
      }
    } else {
      EXPECT_EQ(shown[name], value) << name;
    }
  }
  EXPECT_EQ(shown["documentSource"], 7);  // the first pair's other name
  EXPECT_EQ(shown["watermarkId"], 874);   // from the base
  EXPECT_EQ(shown["dwVersion"], 0x00010022);

  // Without a base, the record starts empty with the current header.
  ASSERT_EQ(Run("devmode pack " + Path("in.json") + " -o " + Path("bare.bin")), 0) << Read("err");
  ASSERT_EQ(Run("devmode show " + Path("bare.bin")), 0);
  const auto bare = nlohmann::json::parse(Read("out"));
  // Without a base the watermarkId is 0 instead of 874, the value set in the field is kept, and
  // dwSize is still the stored size of 5096.
  EXPECT_EQ(bare["watermarkId"], 0);
  EXPECT_EQ(bare["watermarkAngle"], -30);
  EXPECT_EQ(bare["dwSize"], 5096);
}

// Decompress gives the 14004-byte working form; compressing it again gives 5096 bytes, and
// decompressing those gives the first working form back byte for byte.
TEST_F(DevmodeCommandTest, CompressAndDecompressThroughFilesAndPipes) {
  Write("stored.bin", StoredDefault());
  ASSERT_EQ(Run("devmode decompress " + Path("stored.bin") + " -o " + Path("working.bin")), 0);
  const std::string working = Read("working.bin");
  ASSERT_EQ(working.size(), kWorkingFormSize);
  // The four signature bytes sit at offset 4, their letters in reverse order from the way the
  // error messages write them.
  EXPECT_EQ(working.substr(4, 4), "DEXV");
  // "-" reads the input from standard input, which comes from the file, and "-o -" writes to
  // standard output, which Run keeps in "out".
  ASSERT_EQ(Run("devmode compress - -o - <" + Path("working.bin")), 0) << Read("err");
  const std::string stored = Read("out");
  ASSERT_EQ(stored.size(), 5096u);
  EXPECT_EQ(stored.substr(4, 4), "IUXV");
  Write("again.bin", std::vector<BYTE>(stored.begin(), stored.end()));
  ASSERT_EQ(Run("devmode decompress " + Path("again.bin") + " -o " + Path("working2.bin")), 0);
  EXPECT_EQ(Read("working2.bin"), working);
}

// Each bad input must give status 1, a message naming the problem in "err", and no result.bin.
TEST_F(DevmodeCommandTest, BadFilesAreNamedAndFailCleanly) {
  // The 12-byte header is kept and everything after it, the compressed stream, is zeroed.
  std::vector<BYTE> zeroed = StoredDefault();
  std::fill(zeroed.begin() + 12, zeroed.end(), 0);
  std::vector<BYTE> cut = StoredDefault();
  cut.resize(5000);
  // Random bytes of the working size under a valid 12-byte header; with a fixed seed the bytes are
  // the same on every run, and they do not compress into a stored form.
  std::vector<BYTE> noise(kWorkingFormSize);
  std::mt19937 rng(11);
  for (BYTE& b : noise) b = static_cast<BYTE>(rng());
  const DWORD header[3] = {5096, kWorkingSignature, kCurrentVersion};
  std::memcpy(noise.data(), header, 12);

  struct Case {
    const char* what;
    std::vector<BYTE> data;
    std::string command;
    std::string message;
  } cases[] = {
      {"tiny", {1, 2, 3}, "show", "too short"},
      {"cut stored", cut, "show", "a stored form ('VXUI') is 5096 bytes, this one is 5000"},
      {"bad signature", std::vector<BYTE>(5096, 0x41), "show", "unknown signature 0x41414141"},
      {"zeroed stream", zeroed, "show", "damaged"},
      {"working of wrong size", std::vector<BYTE>(noise.begin(), noise.begin() + 6000),
       "decompress", "a working form ('VXED') is 14004 bytes, this one is 6000"},
      {"incompressible", noise, "compress", "does not compress"},
  };
  for (const Case& c : cases) {
    Write("bad.bin", c.data);
    // show prints to standard output and takes no -o; the other commands would write result.bin,
    // which must not appear.
    const std::string out = c.command == "show" ? "" : " -o " + Path("result.bin");
    EXPECT_EQ(Run("devmode " + c.command + " " + Path("bad.bin") + out), 1) << c.what;
    EXPECT_NE(Read("err").find(c.message), std::string::npos) << c.what << ": " << Read("err");
    EXPECT_FALSE(fs::exists(Path("result.bin"))) << c.what;
  }

  // pack rejects a field it does not know and names it, and it rejects text that is not JSON;
  // neither leaves a result.
  WriteText("bad.json", R"({"jobPin": "1234"})");
  EXPECT_EQ(Run("devmode pack " + Path("bad.json") + " -o " + Path("result.bin")), 1);
  EXPECT_NE(Read("err").find("field 'jobPin'"), std::string::npos) << Read("err");
  WriteText("bad.json", "{not json");
  EXPECT_EQ(Run("devmode pack " + Path("bad.json") + " -o " + Path("result.bin")), 1);
  EXPECT_NE(Read("err").find("not valid JSON"), std::string::npos) << Read("err");
  EXPECT_FALSE(fs::exists(Path("result.bin")));

  // A file that cannot be read gives 1; usage mistakes (no -o, an unknown subcommand, no
  // subcommand) give 2; help gives 0.
  EXPECT_EQ(Run("devmode show " + Path("missing.bin")), 1);
  EXPECT_NE(Read("err").find("cannot open"), std::string::npos);
  EXPECT_EQ(Run("devmode compress " + Path("bad.json")), 2);
  EXPECT_EQ(Run("devmode frob"), 2);
  EXPECT_EQ(Run("devmode"), 2);
  EXPECT_EQ(Run("devmode help"), 0);
}

// The working form of a stored-form file the plug-in wrote; empty when it is not one.
std::vector<BYTE> WorkingOf(const std::string& bytes) {
  // Only a file of exactly 5096 bytes is tried; a null pointer or ok false gives the empty vector,
  // and otherwise exactly kWorkingFormSize bytes are copied out, whatever length reports.
  if (bytes.size() != 5096) return {};
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  const BYTE* w =
      holder.Decompress(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &ok, &length);
  if (!w || !ok) return {};
  return std::vector<BYTE>(w, w + kWorkingFormSize);
}

// default, validate and convert each run a request through the plug-in; the defaults come out A4
// and portrait.
TEST_F(DevmodeCommandTest, RequestsRunThroughThePlugin) {
  ASSERT_EQ(Run("devmode default -o " + Path("default.bin")), 0) << Read("err");
  const auto defaults = WorkingOf(Read("default.bin"));
  ASSERT_FALSE(defaults.empty());
  EXPECT_EQ(ConstRecord(defaults.data()).Get<"paperSize">(), DMPAPER_A4);
  EXPECT_EQ(ConstRecord(defaults.data()).Get<"orientation">(), DMORIENT_PORTRAIT);

  // The public DEVMODE asks for landscape, paper 1 and two copies; validate keeps the record's A4
  // paper but takes the orientation and copies, and reports dmFields as just the three members
  // given.
  WriteText("pub.json", R"({"dmOrientation": 2, "dmPaperSize": 1, "dmCopies": 2})");
  ASSERT_EQ(Run("devmode validate " + Path("default.bin") + " --public " + Path("pub.json") +
                " -o " + Path("valid.bin") + " --public-out " + Path("pub2.json")),
            0)
      << Read("err");
  const auto valid = WorkingOf(Read("valid.bin"));
  ASSERT_FALSE(valid.empty());
  EXPECT_EQ(ConstRecord(valid.data()).Get<"paperSize">(), DMPAPER_A4) << "the record's paper";
  EXPECT_EQ(ConstRecord(valid.data()).Get<"orientation">(), DMORIENT_LANDSCAPE);
  EXPECT_EQ(ConstRecord(valid.data()).Get<"copies">(), 2);
  const auto pub = nlohmann::json::parse(Read("pub2.json"));
  EXPECT_EQ(pub["dmOrientation"], 2);
  EXPECT_EQ(pub["dmPrintQuality"], 600);
  EXPECT_EQ(pub["dmFields"], DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES);

  ASSERT_EQ(Run("devmode convert " + Path("valid.bin") + " -o " + Path("conv.bin")), 0)
      << Read("err");
  EXPECT_FALSE(WorkingOf(Read("conv.bin")).empty());
}

// Every damaged input still validates with status 0, notes "default settings" on standard error,
// and yields a stored form carrying the defaults' watermarkId of 874.
TEST_F(DevmodeCommandTest, DamagedAndHostileInputsGetTheDefaults) {
  std::mt19937 random(7);
  std::vector<BYTE> noise(5096);
  for (BYTE& b : noise) b = static_cast<BYTE>(random());
  std::vector<BYTE> vxui = noise;
  std::memcpy(vxui.data() + 4, "IUXV", 4);  // 'VXUI' on garbage
  std::vector<BYTE> zeroed = StoredDefault();
  std::fill(zeroed.begin() + 12, zeroed.end(), 0);
  // A valid header over a zlib stream of 40000 zeros, which inflates well beyond the 14004-byte
  // working form.
  std::vector<BYTE> huge(5096, 0);  // a stream that inflates to 40000 bytes
  std::vector<BYTE> zeros(40000, 0);
  // 5084 is 5096 minus the 12-byte header, the room left for the stream; asserting Z_OK shows that
  // it fit.
  uLongf size = 5084;
  ASSERT_EQ(compress2(huge.data() + 12, &size, zeros.data(), zeros.size(), 6), Z_OK);
  std::memcpy(huge.data(), zeroed.data(), 12);
  const std::vector<BYTE> stored = StoredDefault();
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"noise", noise},
      {"vxui", vxui},
      {"zeroed", zeroed},
      {"huge", huge},
      {"truncated", std::vector<BYTE>(stored.begin(), stored.begin() + 700)},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    Write(c.name, c.bytes);
    ASSERT_EQ(Run("devmode validate " + Path(c.name) + " -o " + Path("o.bin")), 0) << c.name;
    EXPECT_NE(Read("err").find("default settings"), std::string::npos) << c.name;
    const auto out = WorkingOf(Read("o.bin"));
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(ConstRecord(out.data()).Get<"watermarkId">(), 874u) << c.name;
  }
}

// Usage errors give 2 before any work is done; each bad public DEVMODE below gives 1, a message
// naming the problem, and no output file x.
TEST_F(DevmodeCommandTest, RequestUsageAndPublicDevModeErrors) {
  EXPECT_EQ(Run("devmode default"), 2) << "no -o";
  EXPECT_EQ(Run("devmode validate -o " + Path("x")), 2) << "no input";
  EXPECT_EQ(Run("devmode default --bogus -o " + Path("x")), 2);
  const struct {
    const char* json;
    const char* message;
  } bad[] = {
      {R"({"dmPaperSzie": 9})", "unknown DEVMODE member 'dmPaperSzie'"},
      {R"({"dmCopies": 40000})", "dmCopies: expected an integer"},
      {R"({"dmFormName": "a form name that is far longer than 31"})", "longer than 31"},
      {R"([1, 2])", "must be a JSON object"},
      {"{", "not valid JSON"},
  };
  for (const auto& b : bad) {
    WriteText("bad.json", b.json);
    EXPECT_EQ(Run("devmode default --public " + Path("bad.json") + " -o " + Path("x")), 1)
        << b.json;
    EXPECT_NE(Read("err").find(b.message), std::string::npos) << Read("err");
    EXPECT_FALSE(fs::exists(Path("x"))) << b.json;
  }
}

}  // namespace
