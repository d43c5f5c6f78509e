// The filter as a print server gets it: the Debian package's contents, the filter running from
// the unpacked package with the build folder out of sight, and a real cupsd of the test's own
// (loopback port, private ServerRoot, a ServerBin with the packaged filter and a capturing
// backend) printing a PostScript, a PDF and a text file through a queue made by `kvrend ppd`
// and through CUPS's own PostScript queue with the same PPD.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/command_run.h"
#include "support/installed_package.h"
#include "support/sheet_checker.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

constexpr auto kProgram = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
constexpr auto kData =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

TEST(CupsPackage, HoldsTheProgramLibrariesFilterPpdsAndDocs) {
  const InstalledPackage& p = ThePackage();
  if (!p.error.empty()) GTEST_SKIP() << "no package: " << p.error;
  const CommandRun listing = Shell("dpkg-deb -c " + p.deb);
  ASSERT_EQ(listing.status, 0);
  struct Entry {
    const char* mode;
    const char* path;
  };
  const Entry entries[] = {
      {"-rwxr-xr-x root/root", "./usr/lib/kvrend/kvrend"},
      {"-rw-r--r-- root/root", "./usr/lib/kvrend/libkvrend01.so"},
      {"-rw-r--r-- root/root", "./usr/lib/kvrend/libkvplatform.so"},
      {"lrwxrwxrwx root/root", "./usr/bin/kvrend -> ../lib/kvrend/kvrend"},
      {"lrwxrwxrwx root/root", "./usr/lib/cups/filter/kvrend-cups-filter -> ../../kvrend/kvrend"},
      {"-rw-r--r-- root/root", "./usr/share/ppd/kvrend/kvrend-default.ppd"},
      {"-rw-r--r-- root/root", "./usr/share/doc/kvrend/README.md.gz"},
      {"-rw-r--r-- root/root", "./usr/share/doc/kvrend/copyright"},
      {"-rw-r--r-- root/root", "./usr/share/man/man1/kvrend.1.gz"},
      {"-rw-r--r-- root/root", "./usr/share/doc/kvrend/cupsd-kvrend.conf"},
      {"-rw-r--r-- root/root", "./usr/share/doc/kvrend/examples/queue-default.json"},
      {"drwxr-xr-x root/root", "./var/spool/kvrend/"},
  };
  for (const Entry& e : entries) {
    bool found = false;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(e.mode, 0) == 0 && line.size() > std::strlen(e.path) &&
          line.compare(line.size() - std::strlen(e.path), std::string::npos, e.path) == 0)
        found = true;
    EXPECT_TRUE(found) << e.mode << " " << e.path << "\n" << listing.out;
  }
  // Nothing group- or world-writable but the links, nothing outside the package's places.
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line[0] == 'l') continue;
    EXPECT_TRUE(line[5] != 'w' && line[8] != 'w') << line;
    const std::string path = line.substr(line.find(" ./") + 1);
    EXPECT_TRUE(path.rfind("./usr/", 0) == 0 || path.rfind("./var/spool/kvrend/", 0) == 0 ||
                path == "./" || path == "./var/" || path == "./var/spool/")
        << line;
  }
  // Each binary finds its libraries beside itself, never in the build folder.
  for (const char* binary : {"kvrend", "libkvrend01.so", "libkvplatform.so"}) {
    const CommandRun dynamic = Shell("readelf -d " + p.root + "/usr/lib/kvrend/" + binary);
    EXPECT_NE(dynamic.out.find("(RUNPATH)            Library runpath: [$ORIGIN]"),
              std::string::npos)
        << binary << "\n"
        << dynamic.out;
    EXPECT_EQ(dynamic.out.find(BinPath("")), std::string::npos) << dynamic.out;
  }
  const CommandRun control = Shell("dpkg-deb -f " + p.deb + " Package Version Depends");
  EXPECT_NE(control.out.find("Package: kvrend"), std::string::npos) << control.out;
  EXPECT_NE(control.out.find("libc6"), std::string::npos) << control.out;
  EXPECT_NE(control.out.find("libssl3"), std::string::npos) << control.out;
}

// The unpacked filter, with the build folder hidden (a private mount namespace where that can
// be made), prints a document and writes the shipped PPD's options into it.
TEST(CupsPackage, FilterRunsWithoutTheBuildFolder) {
  const InstalledPackage& p = ThePackage();
  if (!p.error.empty()) GTEST_SKIP() << "no package: " << p.error;
  const std::string doc = UniqueTempPath("pkg_doc.ps");
  WriteFile(doc, "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\n(x) pop showpage\n%%EOF\n", kData);
  const std::string filter = p.root + "/usr/lib/cups/filter/kvrend-cups-filter";
  const std::string ppd = p.root + "/usr/share/ppd/kvrend/kvrend-default.ppd";
  const std::string run = "env -u KVREND_PLUGIN -u LD_LIBRARY_PATH PPD=" + ppd + " " + filter +
                          " 3 alice Budget 1 KVJobStorage=Proof < " + doc;
  const std::string build = fs::path(BinPath("")).parent_path().string();
  CommandRun printed = Shell("unshare -m sh -c 'mount -t tmpfs none " + build + " && test ! -e " +
                             BinPath("") + " && " + run + "' 2>/dev/null");
  if (printed.status != 0 || printed.out.empty()) {
    // No namespace here: then no library may come from the build folder.
    printed = Shell("LD_DEBUG=libs " + run +
                    " 2>&1 >/dev/null | grep -c 'calling init: " + BinPath("") + "'; " + run);
    ASSERT_EQ(printed.out.compare(0, 2, "0\n"), 0) << printed.out.substr(0, 2000);
  }
  EXPECT_NE(printed.out.find("@PJL SET HOLD=PROOF"), std::string::npos)
      << printed.out.substr(0, 500);
  EXPECT_NE(printed.out.find("%%Title: (Budget)"), std::string::npos);
}

// A cupsd of the test's own: private ServerRoot and spool, a loopback port, CUPS's filters and
// the packaged one in its ServerBin, a backend that writes each job to a file. Every wait is
// bounded; the daemon and its folders go when the object does.
// The JobPrivateValues line of the cupsd.conf snippet the package ships.
std::string PrivateValuesLine() {
  std::istringstream lines(ReadFile(SourcePath("/packaging/cupsd-kvrend.conf")));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("JobPrivateValues ", 0) == 0) return line;
  return "# no JobPrivateValues line";
}

class PrivateCupsd {
 public:
  ~PrivateCupsd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (!dir_.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir_);
  }

  // Empty when it runs, else why not.
  std::string Start(const std::string& packageRoot) {
    for (const char* program : {"/usr/sbin/cupsd", "lp", "lpadmin", "lpstat"})
      if (Shell(std::string("command -v ") + program).status != 0)
        return std::string(program) + " is not installed (packages cups-daemon, cups-client)";
    if (geteuid() != 0) return "cupsd runs filters only as root's child (the test is not root)";
    if (!fs::exists("/usr/lib/cups/filter/pstops") || !fs::exists("/usr/lib/cups/filter/texttopdf"))
      return "CUPS's filters are not installed (packages cups-daemon, cups-filters)";
    dir_ = UniqueTempPath("cupsd");
    fs::remove_all(dir_);
    for (const char* sub : {"", "/root", "/root/ppd", "/bin", "/bin/filter", "/bin/backend",
                            "/spool", "/cache", "/state", "/log", "/out", "/kvstate"})
      fs::create_directories(dir_ + sub);
    // CUPS's user (lp) reaches the folders it needs and nothing of the test's else.
    for (const char* sub : {"", "/bin", "/bin/filter", "/bin/backend", "/root", "/root/ppd"})
      fs::permissions(dir_ + sub, kProgram);
    if (Shell("chown root:lp " + dir_ + "/spool " + dir_ + "/out " + dir_ + "/kvstate" +
              " && chmod 0770 " + dir_ + "/out " + dir_ + "/kvstate && chmod 0710 " + dir_ +
              "/spool && mkdir -m 1770 " + dir_ + "/spool/tmp && chown root:lp " + dir_ +
              "/spool/tmp")
            .status != 0)
      return "there is no group lp for CUPS's filters";
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups/filter"))
      fs::create_symlink(entry.path(), dir_ + "/bin/filter/" + entry.path().filename().string());
    fs::create_symlink(packageRoot + "/usr/lib/kvrend/kvrend",
                       dir_ + "/bin/filter/kvrend-cups-filter");
    for (const char* sub : {"daemon", "notifier"})
      fs::create_symlink(std::string("/usr/lib/cups/") + sub, dir_ + "/bin/" + sub);
    WriteFile(
        dir_ + "/bin/backend/capture",
        "#!/bin/sh\n"
        "# capture: each job's bytes into OUT/JOB.prn\n"
        "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"File capture\"'; exit 0; fi\n"
        "out=" +
            dir_ +
            "/out/$1.prn\n"
            "if [ $# -eq 6 ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n",
        kProgram);
    port_ = FreePort();
    if (port_ == 0) return "no free loopback port";
    WriteFile(dir_ + "/root/cupsd.conf",
              "Listen 127.0.0.1:" + std::to_string(port_) +
                  "\nLogLevel debug\nMaxLogSize 0\nBrowsing No\nWebInterface No\n"
                  "MaxJobs 0\nPreserveJobHistory Yes\n"
                  "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                  "<Policy default>\n  " +
                  PrivateValuesLine() +
                  "\n"
                  "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n",
              kData);
    WriteFile(dir_ + "/root/cups-files.conf",
              "ServerRoot " + dir_ + "/root\nServerBin " + dir_ + "/bin\nRequestRoot " + dir_ +
                  "/spool\nTempDir " + dir_ + "/spool/tmp\nCacheDir " + dir_ + "/cache\nStateDir " +
                  dir_ + "/state\nErrorLog " + dir_ + "/log/error_log\nAccessLog " + dir_ +
                  "/log/access_log\nPageLog " + dir_ +
                  "/log/page_log\nDataDir /usr/share/cups\nSetEnv KVREND_STATE " + dir_ +
                  "/kvstate/kv.json\n"
                  // A sanitizer build's filter: its leak check cannot stop threads as lp.
                  "SetEnv ASAN_OPTIONS detect_leaks=0\n",
              kData);
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen((dir_ + "/log/cupsd.out").c_str(), "w", stdout);
      std::freopen((dir_ + "/log/cupsd.out").c_str(), "a", stderr);
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "/root/cupsd.conf").c_str(), "-s",
            (dir_ + "/root/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (Client("lpstat", "-r").out.find("scheduler is running") != std::string::npos) return {};
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd ended at once: " + ReadFile(dir_ + "/log/cupsd.out");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cupsd did not answer within 10 seconds: " + ReadFile(dir_ + "/log/error_log");
  }

  CommandRun Client(const std::string& program, const std::string& args) const {
    return Shell("CUPS_SERVER=127.0.0.1:" + std::to_string(port_) + " " + program + " " + args);
  }

  // Submits a file; the job id, or 0.
  int Print(const std::string& queue, const std::string& options, const std::string& file) {
    const CommandRun run = Client("lp", "-d " + queue + " " + options + " " + file);
    const size_t dash = run.out.find(queue + "-");
    EXPECT_NE(dash, std::string::npos) << options << ": " << run.out;
    return dash == std::string::npos ? 0 : std::atoi(run.out.c_str() + dash + queue.size() + 1);
  }

  // Waits (at most `seconds`) until no job is pending or processing but `stopped`, a job whose
  // filter failed (CUPS keeps it, stopped, for an administrator to look at).
  bool Idle(int seconds, int stopped) const {
    const std::string kept = "-" + std::to_string(stopped) + " ";
    for (int i = 0; i < seconds * 5; ++i) {
      const std::string left = Client("lpstat", "-o").out;
      const size_t lines = std::count(left.begin(), left.end(), '\n');
      if (lines == 0 || (lines == 1 && left.find(kept) != std::string::npos)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  std::string Captured(int job) const {
    return ReadFile(dir_ + "/out/" + std::to_string(job) + ".prn");
  }
  bool CapturedExists(int job) const {
    return fs::exists(dir_ + "/out/" + std::to_string(job) + ".prn");
  }
  const std::string& dir() const { return dir_; }
  int port() const { return port_; }

 private:
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port = ntohs(a.sin_port);
    close(s);
    return port;
  }

  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Which page numbers each sheet of a captured stream shows, by Ghostscript's text.
std::vector<std::vector<int>> SheetPages(const std::string& stream, const std::string& prefix,
                                         std::vector<sheets::Sheet>* rendered) {
  const size_t ps = stream.find("%!PS");
  if (ps == std::string::npos) return {};
  const std::string file = prefix + ".ps";
  WriteFile(file, stream.substr(ps), kData);
  *rendered = sheets::RenderSheets(file, prefix, 20);
  std::vector<std::vector<int>> pages;
  for (const sheets::Sheet& sheet : *rendered) {
    std::vector<int> on;
    for (const sheets::PageMark& m : sheet.marks)
      if (m.page > 0) on.push_back(m.page);
    pages.push_back(on);
  }
  return pages;
}

// The pages of each sheet in the order they stand on it (top to bottom, then left to right).
std::string Arrangement(const std::vector<sheets::Sheet>& rendered) {
  std::string text;
  for (const sheets::Sheet& sheet : rendered) {
    std::vector<sheets::PageMark> marks;
    for (const sheets::PageMark& m : sheet.marks)
      if (m.page > 0) marks.push_back(m);
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
      const long ay = std::lround(a.y / 20), by = std::lround(b.y / 20);
      return ay != by ? ay < by : a.x < b.x;
    });
    text += "[";
    for (const auto& m : marks) text += std::to_string(m.page) + sheets::RunName(m.run)[0];
    text += "]";
  }
  return text;
}

std::string Show(const std::vector<std::vector<int>>& sheets) {
  std::string text;
  for (const auto& sheet : sheets) {
    text += "[";
    for (size_t i = 0; i < sheet.size(); ++i) text += (i ? "," : "") + std::to_string(sheet[i]);
    text += "]";
  }
  return text.empty() ? "(no sheet)" : text;
}

TEST(CupsPackage, RealCupsdPrintsThroughTheKvrendQueue) {
  const InstalledPackage& p = ThePackage();
  if (!p.error.empty()) GTEST_SKIP() << "no package: " << p.error;
  PrivateCupsd cupsd;
  if (const std::string why = cupsd.Start(p.root); !why.empty())
    GTEST_SKIP() << "no cupsd for this test: " << why;
  const std::string dir = cupsd.dir();

  // The queue's PPD from kvrend ppd (a queue with a stapler); CUPS's own PostScript queue takes
  // the same PPD without the filter line.
  nlohmann::ordered_json machine =
      nlohmann::ordered_json::parse(ReadFile(SourcePath("/examples/queue-default.json")));
  machine["features"]["StapleLocation"] = "None";
  machine["features"]["Duplex"] = "None";
  WriteFile(dir + "/machine.json", machine.dump(1), kData);
  ASSERT_EQ(
      Shell(BinPath("/kvrend") + " ppd --machine " + dir + "/machine.json -o " + dir + "/kv.ppd")
          .status,
      0);
  const CommandRun plain = Shell("grep -v cupsFilter2 " + dir + "/kv.ppd > " + dir + "/ps.ppd");
  ASSERT_EQ(plain.status, 0);
  for (const char* q : {"kv", "ps"}) {
    const CommandRun added =
        cupsd.Client("lpadmin", std::string("-p ") + q + " -E -v capture:/" + q + " -P " + dir +
                                    "/" + q + ".ppd -o printer-error-policy=abort-job");
    ASSERT_EQ(added.status, 0) << added.out;
  }
  WriteFile(dir + "/root/ppd/kv.kvrend.json", machine.dump(1), kData);

  // The documents: a ps2write PostScript, a PDF and a text file.
  const std::string source = dir + "/source.ps";
  WriteFile(source,
            "%!PS\n/Helvetica findfont 30 scalefont setfont\n1 1 4 {/n exch def 72 600 moveto "
            "(Page ) show n 3 string cvs show showpage} for\n",
            kData);
  ASSERT_EQ(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=a4 -sDEVICE=ps2write -sOutputFile=" +
                  dir + "/doc.ps " + source)
                .status,
            0);
  ASSERT_EQ(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=a4 -sDEVICE=pdfwrite -sOutputFile=" +
                  dir + "/doc.pdf " + source)
                .status,
            0);
  WriteFile(dir + "/doc.txt", "Page 1 of a text file\n", kData);
  for (const char* doc : {"doc.ps", "doc.pdf", "doc.txt"}) fs::permissions(dir + "/" + doc, kData);

  struct Row {
    std::string options;
    std::string sheets;    // the pages on each sheet, for the PostScript document
    std::string inStream;  // what the kvrend queue's stream must hold
    bool pdfAndText = false;
  };
  const std::vector<Row> rows = {
      {"", "[1][2][3][4]", "", true},
      {"-o number-up=2", "[1,2][3,4]", "", true},
      {"-o number-up=4 -o number-up-layout=btlr", "[1,2,3,4]", ""},
      {"-o page-border=single", "[1][2][3][4]", ""},
      {"-o sides=two-sided-long-edge", "[1][2][3][4]", "<</Duplex true /Tumble false>>"},
      {"-o Duplex=DuplexNoTumble", "[1][2][3][4]", "<</Duplex true /Tumble false>>"},
      {"-o media=Letter", "[1][2][3][4]", "<</PageSize [612 792]>>"},
      {"-o PageSize=Letter", "[1][2][3][4]", "<</PageSize [612 792]>>"},
      {"-n 2 -o collate=true", "[1][2][3][4][1][2][3][4]", "", true},
      {"-o page-ranges=2-3", "[2][3]", ""},
      {"-o outputorder=reverse", "[4][3][2][1]", ""},
      {"-o orientation-requested=4", "[1][2][3][4]", ""},
      {"-o KVStaple=1rightAngled", "[1][2][3][4]", "/StapleDetails<< /Type 8"},
      {"-o KVJobStorage=Proof", "[1][2][3][4]", "@PJL SET HOLD=PROOF"},
      {"-o KVWatermark=Draft", "[1][2][3][4]", ""},
  };
  struct Job {
    const Row* row;
    std::string queue, doc;
    int id;
  };
  std::vector<Job> jobs;
  for (const Row& row : rows) {
    for (const char* q : {"kv", "ps"})
      jobs.push_back({&row, q, "doc.ps", cupsd.Print(q, row.options, dir + "/doc.ps")});
    if (row.pdfAndText)
      for (const char* doc : {"doc.pdf", "doc.txt"})
        jobs.push_back({&row, "kv", doc, cupsd.Print("kv", row.options, dir + "/" + doc)});
  }
  // A plain DSC document turned: CUPS's own queue and the kvrend queue turn it the same, once.
  // (orientation-requested=4 says the pages are landscape: CUPS turns them onto the portrait
  // sheet, so text a portrait page has above 595 points leaves the sheet on both queues, as
  // the ps2write rows above show.)
  WriteFile(dir + "/dsc.ps",
            "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n%%Pages: 2\n%%EndComments\n"
            "%%Page: 1 1\n/Helvetica findfont 30 scalefont setfont 72 300 moveto (Page 1) show "
            "showpage\n%%Page: 2 2\n/Helvetica findfont 30 scalefont setfont 72 300 moveto "
            "(Page 2) show showpage\n%%EOF\n",
            kData);
  const int turnedKv = cupsd.Print("kv", "-o orientation-requested=4", dir + "/dsc.ps");
  const int turnedOwn = cupsd.Print("ps", "-o orientation-requested=4", dir + "/dsc.ps");
  // Two stored jobs with automatic numbering, and a document with the universal exit in page 3.
  const int numbered1 =
      cupsd.Print("kv", "-o KVJobStorage=Proof -o KVJobNumbering=True", dir + "/doc.ps");
  const int numbered2 =
      cupsd.Print("kv", "-o KVJobStorage=Proof -o KVJobNumbering=True", dir + "/doc.ps");
  std::string uel = "%!PS-Adobe-3.0\n%%Pages: 4\n%%EndComments\n";
  for (int page = 1; page <= 4; ++page)
    uel += "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n" +
           (page == 3 ? "(\x1b%-12345X@PJL SET COPIES=99) pop\n" : "") + "showpage\n";
  WriteFile(dir + "/uel.ps", uel + "%%EOF\n", kData);
  const int refused = cupsd.Print("kv", "", dir + "/uel.ps");
  const int secret =
      cupsd.Print("kv", "-o KVJobStorage=Private -o kv-jobPin=4321", dir + "/doc.ps");
  ASSERT_TRUE(cupsd.Idle(60, refused)) << cupsd.Client("lpstat", "-o").out;

  std::map<std::string, std::string> table;  // options -> what each queue did
  // How the first page's text runs on CUPS's own queue, and how its pages stand, per row.
  std::map<const Row*, sheets::Run> firstRun;
  std::map<const Row*, std::string> ownArrangement;
  for (const Job& job : jobs) {
    if (job.queue != "ps") continue;
    std::vector<sheets::Sheet> rendered;
    SheetPages(cupsd.Captured(job.id), dir + "/own-" + std::to_string(job.id) + "-", &rendered);
    if (!rendered.empty() && !rendered[0].marks.empty())
      firstRun[job.row] = rendered[0].marks[0].run;
    ownArrangement[job.row] = Arrangement(rendered);
  }
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.queue + " " + job.doc + " " + job.row->options);
    const std::string stream = cupsd.Captured(job.id);
    ASSERT_FALSE(stream.empty()) << "job " << job.id << " left nothing";
    std::vector<sheets::Sheet> rendered;
    const auto sheets =
        SheetPages(stream, dir + "/sheets-" + std::to_string(job.id) + "-", &rendered);
    if (job.doc == "doc.ps") table[job.row->options] += job.queue + " " + Show(sheets) + "  ";
    if (job.queue == "ps") {
      EXPECT_EQ(stream.find("@PJL"), std::string::npos);
      continue;
    }
    // PJL header once, only @PJL lines before the PostScript.
    const std::string uelText = "\x1b%-12345X";
    ASSERT_EQ(stream.compare(0, uelText.size(), uelText), 0);
    const size_t ps = stream.find("%!PS");
    ASSERT_NE(ps, std::string::npos);
    for (size_t line = uelText.size(); line < ps; line = stream.find('\n', line) + 1)
      EXPECT_EQ(stream.compare(line, 5, "@PJL "), 0) << stream.substr(line, 40);
    EXPECT_EQ(stream.find("@PJL ENTER LANGUAGE"), stream.rfind("@PJL ENTER LANGUAGE"));
    if (!job.row->inStream.empty()) {
      EXPECT_NE(stream.find(job.row->inStream), std::string::npos) << job.row->inStream;
    }
    if (job.doc == "doc.ps") {
      EXPECT_EQ(Show(sheets), job.row->sheets);
      // Laid out once: every page where CUPS's own queue puts it. Two rows differ on CUPS's own
      // queue: collated copies end its stream with sheets the device's copies would fill, and
      // turned pages of this document turn a quarter more on each of its sheets (pstops' turn
      // is not undone between ps2write's pages), where the kvrend queue turns every sheet as the
      // first.
      if (job.row->options == "-o orientation-requested=4") {
        for (const sheets::Sheet& sheet : rendered)
          for (const sheets::PageMark& m : sheet.marks)
            EXPECT_EQ(sheets::RunName(m.run), sheets::RunName(firstRun[job.row]));
      } else if (job.row->options.find("-n 2") == std::string::npos) {
        EXPECT_EQ(Arrangement(rendered), ownArrangement[job.row]);
      }
    } else if (job.doc == "doc.pdf") {
      EXPECT_EQ(sheets.size(), job.row->options.find("-n 2") != std::string::npos          ? 8u
                               : job.row->options.find("number-up=2") != std::string::npos ? 2u
                                                                                           : 4u)
          << Show(sheets);
    } else {
      // texttopdf's fonts carry no text Ghostscript can read back: the sheet has ink.
      ASSERT_EQ(rendered.size(), job.row->options.find("-n 2") != std::string::npos ? 2u : 1u)
          << Show(sheets);
      const RgbPage& px = rendered[0].pixels;
      bool ink = false;
      for (size_t i = 0; i + 2 < px.rgb.size() && !ink; i += 3) ink = px.rgb[i] < 128;
      EXPECT_TRUE(ink);
    }
    if (job.row->options == "-o KVWatermark=Draft") {
      const CommandRun text = Shell(
          "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite "
          "-sOutputFile=- " +
          dir + "/sheets-" + std::to_string(job.id) + "-.ps | grep -c DRAFT");
      EXPECT_EQ(text.out, "4\n");  // on every sheet
    }
    // Turned once, not twice: the first page's text runs as on CUPS's own queue.
    if (job.doc == "doc.ps" && !rendered.empty() && !rendered[0].marks.empty()) {
      const auto own = firstRun.find(job.row);
      if (own != firstRun.end()) {
        EXPECT_EQ(sheets::RunName(rendered[0].marks[0].run), sheets::RunName(own->second));
      }
    }
  }
  for (const auto& [options, did] : table)
    std::printf("[ table    ] %-42s %s\n", options.empty() ? "(none)" : options.c_str(),
                did.c_str());

  {
    std::vector<sheets::Sheet> kv, own;
    SheetPages(cupsd.Captured(turnedKv), dir + "/turned-kv-", &kv);
    SheetPages(cupsd.Captured(turnedOwn), dir + "/turned-own-", &own);
    ASSERT_EQ(kv.size(), 2u);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(Arrangement(kv), Arrangement(own));
    for (size_t i = 0; i < kv.size(); ++i) {
      ASSERT_EQ(kv[i].marks.size(), own[i].marks.size());
      for (size_t k = 0; k < kv[i].marks.size(); ++k) {
        const sheets::PageMark &a = kv[i].marks[k], &b = own[i].marks[k];
        EXPECT_EQ(sheets::RunName(a.run), std::string("up"));  // a quarter turn, not two
        // Where CUPS's own queue puts it, within a few points.
        EXPECT_NEAR(a.x, b.x, 0.02 * std::max(std::abs(b.x), 100.0)) << "page " << a.page;
        EXPECT_NEAR(a.y, b.y, 0.02 * std::max(std::abs(b.y), 100.0)) << "page " << a.page;
      }
    }
    std::printf("[ table    ] %-42s kv %s  ps %s\n", "-o orientation-requested=4 (DSC)",
                Arrangement(kv).c_str(), Arrangement(own).c_str());
  }

  // Numbering carries over between jobs of the queue.
  const std::string first = cupsd.Captured(numbered1), second = cupsd.Captured(numbered2);
  const size_t n1 = first.find("@PJL SET JOBNAME=\""), n2 = second.find("@PJL SET JOBNAME=\"");
  ASSERT_NE(n1, std::string::npos);
  ASSERT_NE(n2, std::string::npos);
  const std::string name1 = first.substr(n1, first.find('\n', n1) - n1);
  const std::string name2 = second.substr(n2, second.find('\n', n2) - n2);
  std::printf("[ numbers  ] %s / %s\n", name1.c_str(), name2.c_str());
  EXPECT_EQ(name1, "@PJL SET JOBNAME=\"doc.ps1\"");
  EXPECT_EQ(name2, "@PJL SET JOBNAME=\"doc.ps2\"");
  EXPECT_TRUE(fs::exists(dir + "/kvstate/kv.json"));

  // The PIN reaches the printer, and through IPP only the job's owner (the shipped snippet's
  // JobPrivateValues); the filter never repeats it.
  EXPECT_NE(cupsd.Captured(secret).find("@PJL SET HOLDKEY=\"4321\""), std::string::npos);
  if (Shell("command -v ipptool").status == 0) {
    WriteFile(dir + "/job.test",
              "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
              " ATTR charset attributes-charset utf-8\n"
              " ATTR naturalLanguage attributes-natural-language en\n"
              " ATTR uri printer-uri $uri\n ATTR integer job-id " +
                  std::to_string(secret) +
                  "\n ATTR name requesting-user-name $ENV[KVUSER]\n"
                  " ATTR keyword requested-attributes all\n}\n",
              kData);
    const auto attributes = [&](const std::string& user) {
      return cupsd
          .Client("env KVUSER=" + user + " ipptool",
                  "-t -v ipp://127.0.0.1:" + std::to_string(cupsd.port()) + "/printers/kv " + dir +
                      "/job.test")
          .out;
    };
    const std::string other = attributes("mallory"), owner = attributes("root");
    EXPECT_NE(other.find("successful-ok"), std::string::npos) << other;
    EXPECT_EQ(other.find("4321"), std::string::npos) << other;
    EXPECT_NE(owner.find("kv-jobPin (nameWithoutLanguage) = 4321"), std::string::npos) << owner;
  }
  {
    std::istringstream lines(ReadFile(dir + "/log/error_log"));
    // CUPS's own debug record of the job's arguments names it; no message of the filter does.
    const auto namesPin = [](const std::string& line) {
      for (size_t at = line.find("4321"); at != std::string::npos; at = line.find("4321", at + 1)) {
        const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(line[at - 1]));
        const bool digitAfter =
            at + 4 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 4]));
        const bool pid = at >= 4 && line.compare(at - 4, 4, "PID ") == 0;
        if (!digitBefore && !digitAfter && !pid) return true;
      }
      return false;
    };
    for (std::string line; std::getline(lines, line);) {
      if (!namesPin(line)) continue;
      EXPECT_EQ(line.rfind("D ", 0), 0u) << line;  // CUPS shows the filter's messages as I/W/E
      for (const char* prefix : {"] INFO: ", "] WARNING: ", "] ERROR: "})
        EXPECT_EQ(line.find(prefix), std::string::npos) << line;
    }
  }

  // The refused document: nothing reached the printer.
  EXPECT_TRUE(!cupsd.CapturedExists(refused) || cupsd.Captured(refused).empty())
      << cupsd.Captured(refused).size() << " bytes";
  // page_log counts sheets: "kv root JOB [date] total SHEETS ...".
  const std::string log = ReadFile(dir + "/log/page_log");
  const auto total = [&](int job) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("kv root " + std::to_string(job) + " ", 0) == 0) {
        const size_t at = line.find("] total ");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 8);
      }
    return -1;
  };
  for (const Job& job : jobs) {
    if (job.queue != "kv" || job.doc != "doc.ps") continue;
    const auto expected = std::count(job.row->sheets.begin(), job.row->sheets.end(), '[');
    EXPECT_EQ(total(job.id), static_cast<int>(expected)) << job.row->options << "\n" << log;
  }
}

}  // namespace
