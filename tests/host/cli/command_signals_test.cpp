// Every signal that ends the kvrend command, at a moment of its long job chosen at random,
// leaves nothing behind: no partial output, no simulated machine's folder, no render files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_folder.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvrend = BinPath("/kvrend");

class CommandSignalsTest : public TestFolder {
 protected:
  CommandSignalsTest() : TestFolder("signals-") {}
  void SetUp() override {
    TestFolder::SetUp();
    fs::create_directories(dir_ / "tmp");
    std::ofstream(Path("long.json")) << R"({"pages": [{"lines": ["x"]}], "pageCount": 5000000})";
  }
  std::vector<std::string> LeftInTmp() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Starts kvrend with `args`, its machine's folder under our tmp folder, no core files.
  pid_t Start(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child != 0) return child;
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
    std::vector<char*> argv = {const_cast<char*>("kvrend")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kKvrend.c_str(), argv.data());
    _exit(127);
  }
  // Waits until `file` has at least `size` bytes (false after a minute).
  static bool Grown(const std::string& file, std::uintmax_t size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::error_code ec;
      const auto now = fs::file_size(file, ec);
      if (!ec && now >= size) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(CommandSignalsTest, EveryEndingSignalAtARandomMomentLeavesNothing) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::uintmax_t> moment(1, 3000000);
  const struct {
    int signal;
    const char* name;
  } signals[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"}, {SIGHUP, "HUP"},
                 {SIGQUIT, "QUIT"}, {SIGALRM, "ALRM"}, {SIGUSR1, "USR1"},
                 {SIGUSR2, "USR2"}, {SIGXFSZ, "XFSZ"}, {SIGPIPE, "PIPE"}};
  for (const auto& s : signals) {
    const std::uintmax_t at = moment(random);
    SCOPED_TRACE(std::string("SIG") + s.name + " after " + std::to_string(at) + " bytes");
    const pid_t child = Start({"print", "--job", Path("long.json"), "-o", Path("out.prn")});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Grown(Path("out.prn.partial"), at));
    kill(child, s.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s.signal) << status;
    EXPECT_FALSE(fs::exists(Path("out.prn.partial")));
    EXPECT_FALSE(fs::exists(Path("out.prn")));
    EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
  }
}

// A file-size limit: the write past it fails (its signal is not trapped here: the command
// takes it as the write's failure) and the command ends at once, saying why.
TEST_F(CommandSignalsTest, AFileSizeLimitEndsTheJobWithNothingLeft) {
  const auto started = std::chrono::steady_clock::now();
  const CommandRun run =
      Shell("cd " + dir_.string() + " && TMPDIR=" + Path("tmp") + " sh -c 'ulimit -f 256; exec " +
            kKvrend + " print --job long.json -o out.prn'");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("cannot write out.prn: File too large"), std::string::npos) << run.out;
  EXPECT_LT(seconds.count(), 20.0) << "the job ran on after its output failed";
  EXPECT_FALSE(fs::exists(Path("out.prn.partial")));
  EXPECT_FALSE(fs::exists(Path("out.prn")));
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

// A render interrupted while its job spools or while Ghostscript draws leaves neither its
// temporary spool file and PostScript, nor its drawing folder and pictures, nor the machine's
// folder, and Ghostscript ends with it.
TEST_F(CommandSignalsTest, AnInterruptedRenderLeavesNoTemporaryFiles) {
  std::ofstream(Path("pages.json")) << R"({"pages": [{"lines": ["x"]}], "pageCount": 400})";
  for (const char* phase : {"spooling", "drawing"}) {
    SCOPED_TRACE(phase);
    const bool drawing = std::string(phase) == "drawing";
    fs::remove_all(Path("pages"));
    const pid_t child = Start({"render", "--job", Path(drawing ? "pages.json" : "long.json"), "-r",
                               "150", "-o", Path("pages")});
    ASSERT_GT(child, 0);
    std::string drawingFolder;
    if (drawing) {
      // Ghostscript draws into a folder of the command's own beside the pictures' place.
      for (int i = 0; i < 6000 && drawingFolder.empty(); ++i) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Path("pages"), ec))
          if (entry.path().filename().string().rfind(".kvrend-render-", 0) == 0 &&
              fs::exists(entry.path() / "2.png"))
            drawingFolder = entry.path().string();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_FALSE(drawingFolder.empty());
    } else {
      // The spool file is in our tmp folder and growing.
      bool seen = false;
      for (int i = 0; i < 6000 && !seen; ++i) {
        for (const auto& name : LeftInTmp())
          if (name.rfind("kvrend-render-", 0) == 0 && Grown((dir_ / "tmp" / name).string(), 200000))
            seen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(seen);
    }
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
    // No picture was moved into place, and nothing of the drawing is left.
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(Path("pages"), ec) || fs::is_empty(Path("pages"), ec));
    if (drawingFolder.empty()) continue;
    // Ghostscript, ended with the command, is gone (its output names the drawing folder).
    bool running = true;
    for (int i = 0; i < 100 && running; ++i) {
      running = false;
      for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string command{std::istreambuf_iterator<char>(in), {}};
        if (command.find(drawingFolder) != std::string::npos) running = true;
      }
      if (running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(running) << "Ghostscript outlived the command";
  }
}

}  // namespace
