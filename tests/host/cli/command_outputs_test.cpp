// What the kvrend command leaves behind when writing fails or it is interrupted: never a cut
// output, never the simulated machine's folder, and a failed write is exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_folder.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class CommandOutputsTest : public TestFolder {
 protected:
  CommandOutputsTest() : TestFolder("outputs-") {}
  void SetUp() override {
    TestFolder::SetUp();
    fs::create_directories(dir_ / "tmp");
  }

  // The command in a shell, with the machine's folder made under our own tmp folder.
  CommandRun Run(const std::string& shellText) const {
    return Shell("cd " + dir_.string() + " && TMPDIR=" + Path("tmp") + " " + shellText);
  }
  bool NothingLeftInTmp() const { return fs::is_empty(dir_ / "tmp"); }
};

const std::string kKvrend = BinPath("/kvrend");

TEST_F(CommandOutputsTest, AFailedStandardOutputIsExitOne) {
  for (const char* args : {"machine show", "machine check", "--help", "devmode default -o -",
                           "print", "print --annotate", "render --pjl", "explain"}) {
    const CommandRun run = Run("sh -c '" + kKvrend + " " + args + " 2>err >/dev/full'");
    EXPECT_EQ(run.status, 1) << args << "\n" << run.out;
    const std::string err = Read("err");
    const size_t at = err.find("cannot write standard output");
    EXPECT_NE(at, std::string::npos) << args << "\n" << err;
    EXPECT_EQ(err.find("cannot write standard output", at + 1), std::string::npos)
        << args << ": said more than once\n"
        << err;
  }
  // For diff, 1 means "they differ": a difference it could not show is trouble.
  const CommandRun diff =
      Run("sh -c '" + kKvrend + " diff " + SourcePath("/examples/job-default.json") + " " +
          SourcePath("/examples/job-duplex.json") + " 2>err >/dev/full'");
  EXPECT_EQ(diff.status, 2) << diff.out;
  EXPECT_NE(Read("err").find("cannot write standard output"), std::string::npos) << Read("err");
}

TEST_F(CommandOutputsTest, DevmodeOutputIsWholeOrThePreviousFileStays) {
  std::ofstream(Path("out.bin")) << "previous";
  std::ofstream(Path("pub.json")) << "previous";
  // A file-size limit below the record's 5096 bytes: the write fails (SIGXFSZ ignored).
  CommandRun run =
      Run("sh -c \"trap '' XFSZ; ulimit -f 4; " + kKvrend + " devmode default -o out.bin\"");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(Read("out.bin"), "previous");
  EXPECT_FALSE(fs::exists(Path("out.bin.partial")));

  // The record is written, the public output cannot be: neither is left.
  ASSERT_EQ(Run(kKvrend + " devmode default -o rec.bin").status, 0);
  run = Run(kKvrend + " devmode validate rec.bin -o out.bin --public-out missing/pub.json");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("missing/pub.json.partial"), std::string::npos) << run.out;
  EXPECT_EQ(Read("out.bin"), "previous");
  EXPECT_FALSE(fs::exists(Path("out.bin.partial")));

  run = Run(kKvrend + " devmode convert rec.bin -o out.bin --public-out pub.json");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Read("out.bin").size(), 5096u);
  EXPECT_EQ(nlohmann::json::parse(Read("pub.json"))["dmPaperSize"], 9);
  EXPECT_FALSE(fs::exists(Path("out.bin.partial")));
  EXPECT_FALSE(fs::exists(Path("pub.json.partial")));
  EXPECT_TRUE(NothingLeftInTmp());
}

TEST_F(CommandOutputsTest, AClosedPipeEndsTheCommandWithNothingLeft) {
  // The default machine's driver files are read during the job, so its folder is made. The
  // annotation of many pages outlasts the pipe's buffer, so the reader is gone before it ends.
  std::ofstream(Path("pages.json")) << R"({"pages": [{"lines": ["x"]}], "pageCount": 2000})";
  const CommandRun run =
      Run("sh -c '" + kKvrend + " print --job pages.json --annotate; echo $? >status' | head -1");
  EXPECT_EQ(run.out.rfind("@0 +", 0), 0u) << run.out;
  EXPECT_EQ(Read("status"), "1\n");
  EXPECT_TRUE(NothingLeftInTmp());
}

TEST_F(CommandOutputsTest, TerminatedOrInterruptedPrintLeavesNothing) {
  std::ofstream(Path("long.json")) << R"({"pages": [{"lines": ["x"]}], "pageCount": 2000000})";
  for (int sig : {SIGTERM, SIGINT}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TMPDIR", Path("tmp").c_str(), 1);
      if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
      execl(kKvrend.c_str(), "kvrend", "print", "--job", Path("long.json").c_str(), "-o",
            Path("out.prn").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Well into the job: its output has grown.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    for (;;) {
      const auto size = fs::file_size(Path("out.prn.partial"), ec);
      if ((!ec && size >= 100000) || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(ec) << "the partial output was never seen";
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(Path("out.prn.partial")));
    EXPECT_FALSE(fs::exists(Path("out.prn")));
    EXPECT_TRUE(NothingLeftInTmp());
  }
}

}  // namespace

namespace {

std::string ReadAll(int fd) {  // until the last writer closes
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

// Every kind of place an output can go, each with what was there before checked afterwards.
TEST_F(CommandOutputsTest, EveryKindOfOutputPlaceIsWrittenAsACarefulToolWritesIt) {
  ASSERT_EQ(Run(kKvrend + " devmode default -o record.bin").status, 0);
  const std::string record = Read("record.bin");
  ASSERT_EQ(record.size(), 5096u);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  };
  const auto mode = [&](const std::string& name) {
    struct stat st {};
    lstat(Path(name).c_str(), &st);
    return st.st_mode;
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* args;  // OUT is the output; exit status 0 unless said
    int status;
    std::function<void()> after;
  };
  const Case cases[] = {
      {"a new file", [] {}, "devmode default -o OUT", 0,
       [&] {
         EXPECT_EQ(Read("OUT"), record);
         EXPECT_EQ(mode("OUT") & 07777, 0644u);
       }},
      {"an existing file of mode 600",
       [&] {
         write("OUT", "previous");
         chmod(Path("OUT").c_str(), 0600);
       },
       "devmode default -o OUT", 0,
       [&] {
         EXPECT_EQ(Read("OUT"), record);
         EXPECT_EQ(mode("OUT") & 07777, 0600u);
       }},
      {"a link: its target is replaced, the link kept",
       [&] {
         fs::create_directories(dir_ / "elsewhere");
         write("elsewhere/target", "previous");
         fs::create_symlink("elsewhere/target", Path("OUT"));
       },
       "devmode default -o OUT", 0,
       [&] {
         EXPECT_TRUE(fs::is_symlink(Path("OUT")));
         EXPECT_EQ(Read("elsewhere/target"), record);
         EXPECT_FALSE(fs::exists(Path("elsewhere/target.partial")));
       }},
      {"a planted OUT.partial link is never followed",
       [&] {
         write("OUT", "previous");
         write("victim", "victim");
         fs::create_symlink("victim", Path("OUT.partial"));
       },
       "devmode default -o OUT", 0,
       [&] {
         EXPECT_EQ(Read("victim"), "victim");
         EXPECT_EQ(Read("OUT"), record);
       }},
      {"a planted OUT.partial FIFO does not hang the command",
       [&] {
         write("OUT", "previous");
         ASSERT_EQ(mkfifo(Path("OUT.partial").c_str(), 0600), 0);
       },
       "devmode default -o OUT", 0, [&] { EXPECT_EQ(Read("OUT"), record); }},
      {"the same path twice", [&] { write("OUT", record); },
       "devmode validate OUT -o OUT --public-out OUT", 2, [&] { EXPECT_EQ(Read("OUT"), record); }},
      {"the same file through a link",
       [&] {
         write("OUT", record);
         fs::create_symlink("OUT", Path("link"));
       },
       "devmode validate OUT -o OUT --public-out link", 2, [&] { EXPECT_EQ(Read("OUT"), record); }},
      {"standard output twice", [&] { write("OUT", "previous"); },
       "print --machine-out - -o /dev/stdout >OUT", 2,
       [&] { EXPECT_EQ(Read("OUT").find("%!PS"), std::string::npos) << Read("OUT"); }},
      {"standard output by name", [&] { write("OUT", "previous"); },
       "devmode default -o /dev/stdout >OUT", 0, [&] { EXPECT_EQ(Read("OUT"), record); }},
      {"a descriptor by name", [&] { write("OUT", "previous"); },
       "devmode default -o /dev/fd/3 3>OUT", 0, [&] { EXPECT_EQ(Read("OUT"), record); }},
      {"the stream and the machine on one file", [&] { write("OUT", "previous"); },
       "print -o OUT --machine-out ./OUT", 2, [&] { EXPECT_EQ(Read("OUT"), "previous"); }},
      {"--machine-out of a failed job",
       [&] {
         write("OUT", "previous");
         write("job.prn", "previous");
       },
       "print --plugin /nonexistent/lib.so -o job.prn --machine-out OUT", 1,
       [&] {
         EXPECT_EQ(Read("OUT"), "previous");
         EXPECT_EQ(Read("job.prn"), "previous");
       }},
      {"an output that cannot be opened costs no work", [&] { write("job.prn", "previous"); },
       "print -o job.prn --machine-out no/such/folder/OUT --job /nonexistent.json", 1,
       [&] { EXPECT_EQ(Read("job.prn"), "previous"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename() != "tmp" && entry.path().filename() != "record.bin")
        fs::remove_all(entry.path());
    c.before();
    std::string args = c.args;
    args.replace(args.find("OUT"), 3, Path("OUT"));
    const CommandRun run = Run("timeout 60 " + kKvrend + " " + args);
    EXPECT_EQ(run.status, c.status) << args << "\n" << run.out;
    if (c.status == 2) {
      EXPECT_NE((run.out + Read("OUT")).find("name the same file"), std::string::npos) << run.out;
    }
    c.after();
    EXPECT_FALSE(fs::exists(Path("OUT.partial"))) << run.out;
    EXPECT_TRUE(NothingLeftInTmp());
  }
}

// Standard output named as a file is the descriptor the command was given, also for a user who
// could not open the file it goes to.
TEST_F(CommandOutputsTest, StandardOutputByNameNeedsNoRightToTheFile) {
  if (geteuid() != 0 || Shell("command -v runuser").status != 0)
    GTEST_SKIP() << "running as another user needs root and runuser";
  fs::permissions(dir_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
  std::ofstream(Path("root.bin")) << "previous";
  chmod(Path("root.bin").c_str(), 0600);
  const CommandRun run =
      Run("runuser -u nobody -- " + kKvrend + " devmode default -o /dev/stdout >root.bin");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Read("root.bin").size(), 5096u);
  EXPECT_TRUE(NothingLeftInTmp());
}

// A FIFO and a device are written where they are, never replaced by a file.
TEST_F(CommandOutputsTest, AFifoAndADeviceTakeTheBytesInPlace) {
  ASSERT_EQ(Run(kKvrend + " print -o job.prn").status, 0);
  const std::string stream = Read("job.prn");
  ASSERT_GT(stream.size(), 1000u);

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(Path("fifo").c_str(), O_RDONLY);
    if (fd < 0) return;
    received = ReadAll(fd);
    close(fd);
  });
  CommandRun run = Run(kKvrend + " print -o fifo");
  reader.join();
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(received, stream);
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  EXPECT_FALSE(fs::exists(Path("fifo.partial")));

  // A character device of the test's own: a pseudo-terminal in raw mode, whose other end
  // receives every byte. (A copy of its node elsewhere may name another instance's terminal.)
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  const int slave = open(device.c_str(), O_RDWR | O_NOCTTY);  // held open: no hang-up
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  struct stat node {};
  ASSERT_EQ(stat(device.c_str(), &node), 0);
  ASSERT_EQ(Run(kKvrend + " devmode default -o record.bin").status, 0);
  ASSERT_EQ(Run(kKvrend + " print --annotate -o annotated.txt").status, 0);
  const struct {
    const char* args;
    std::string bytes;
  } devices[] = {{"devmode default -o ", Read("record.bin")},
                 {"print -o ", stream},
                 {"print --annotate -o ", Read("annotated.txt")}};
  for (const auto& d : devices) {
    SCOPED_TRACE(d.args);
    std::atomic<bool> done{false};
    received.clear();
    std::thread drain([&] {
      char chunk[4096];
      for (;;) {
        pollfd p{master, POLLIN, 0};
        const ssize_t n = poll(&p, 1, 200) == 1 ? read(master, chunk, sizeof chunk) : 0;
        if (n > 0) {
          received.append(chunk, static_cast<size_t>(n));
        } else if (done) {
          return;
        }
      }
    });
    run = Run(kKvrend + " " + d.args + device);
    done = true;
    drain.join();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(received, d.bytes);
    struct stat after {};
    ASSERT_EQ(lstat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, node.st_rdev);
    EXPECT_FALSE(fs::exists(device + ".partial"));
  }
  close(slave);
  close(master);

  // A device node made by the test in its own folder (root only): a copy of the null device's,
  // which takes every byte and stays a device.
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  ASSERT_TRUE(S_ISCHR(null.st_mode));
  ASSERT_EQ(mknod(Path("device").c_str(), S_IFCHR | 0600, null.st_rdev), 0);
  for (const char* args : {"devmode default -o device", "print --annotate -o device"}) {
    run = Run(kKvrend + " " + args);
    EXPECT_EQ(run.status, 0) << args << "\n" << run.out;
    struct stat after {};
    ASSERT_EQ(lstat(Path("device").c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode)) << args;
    EXPECT_EQ(after.st_rdev, null.st_rdev) << args;
    EXPECT_FALSE(fs::exists(Path("device.partial"))) << args;
  }
}

// A full file system: the write fails with its reason, the previous files stay.
TEST_F(CommandOutputsTest, AFullFileSystemLeavesThePreviousFiles) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  if (geteuid() != 0 ||
      Shell("mount -t tmpfs -o size=256k tmpfs " + small.string() + " 2>/dev/null").status != 0)
    GTEST_SKIP() << "a small file system needs mounting one";
  std::ofstream(small / "machine.json") << "previous";
  std::ofstream(small / "job.prn") << "previous";
  // The rest of the space taken.
  Shell("dd if=/dev/zero of=" + (small / "filler").string() + " bs=4k 2>/dev/null");
  const CommandRun big = Run(kKvrend + " print -o small/job.prn --machine-out small/machine.json");
  const CommandRun annotated =
      Run(kKvrend + " print --annotate -o small/job.prn --machine-out small/machine.json");
  const std::string machineText = Read("small/machine.json");
  const std::string jobText = Read("small/job.prn");
  const bool partials =
      fs::exists(small / "job.prn.partial") || fs::exists(small / "machine.json.partial");
  EXPECT_EQ(Shell("umount " + small.string()).status, 0);
  for (const CommandRun* run : {&big, &annotated}) {
    EXPECT_EQ(run->status, 1) << run->out;
    EXPECT_NE(run->out.find("No space left on device"), std::string::npos) << run->out;
  }
  EXPECT_EQ(machineText, "previous");
  EXPECT_EQ(jobText, "previous");
  EXPECT_FALSE(partials);
  EXPECT_TRUE(NothingLeftInTmp());
}

}  // namespace

namespace {

// Few descriptors: the machine's folder still goes (one level at a time) or is never made,
// and what the plug-in could not create is said.
TEST_F(CommandOutputsTest, AShortDescriptorLimitLeavesNoFolder) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own memory checks need a pipe: out of descriptors they report false faults
  // and stop the command. The plain build runs this test.
  GTEST_SKIP() << "descriptor exhaustion disturbs the sanitizer runtime";
#endif
  const std::string job = SourcePath("/examples/job-duplex.json");
  for (int limit : {4, 5, 6, 7, 9}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp")) fs::remove_all(entry.path());
    // Descriptors the test program holds are closed first, so the limit is what the command has.
    const CommandRun run =
        Run("sh -c 'exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; "
            "ulimit -n " +
            std::to_string(limit) + "; exec " + kKvrend + " print --job " + job + " -o out.prn'");
    EXPECT_TRUE(NothingLeftInTmp()) << run.out;
    if (run.status == 0) {
      EXPECT_EQ(Read("out.prn").rfind("\x1b%-12345X", 0), 0u);
    } else {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.out.find("kvrend"), std::string::npos) << run.out;
    }
    if (run.out.find("could not create") != std::string::npos) {
      EXPECT_NE(run.out.find("are missing"), std::string::npos) << run.out;
    }
  }
}

}  // namespace
