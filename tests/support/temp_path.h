// Names of this test process's own for the files and folders tests make in the temporary
// folder: several test runs share the machine and ctest runs suites at once, so a fixed name
// would be written (and removed) by two of them.
//
// Every name is inside one folder of the process's own, kvtest-PID-XXXXXXXX in the temporary
// folder as the process found it at its start (a test may point TMPDIR elsewhere later). The
// folder goes, with everything in it, when the process ends, failed tests or not; one that a
// process which died without ending (a crash, a kill) left behind is removed by the next test
// process that starts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/sim/host_folder.h"

#ifndef _WIN32
#include <signal.h>

#include <cerrno>
#endif

// The process's id as text, for a name the temporary folder does not give.
inline std::string TestProcessTag() {
  return std::to_string(sim::HostProcessId());
}

namespace test_temp {

inline constexpr std::string_view kPrefix = "kvtest-";

// Folders of processes that are gone. Where a process cannot be asked about, nothing is removed.
inline void RemoveLeftOvers(const std::filesystem::path& base) {
#ifndef _WIN32
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const size_t dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos || dash == kPrefix.size()) continue;
    const std::string pid = name.substr(kPrefix.size(), dash - kPrefix.size());
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    std::error_code kind;
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    if (kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
#else
  (void)base;
#endif
}

class ProcessFolder {
 public:
  ProcessFolder() : owner_(sim::HostProcessId()) {
    namespace fs = std::filesystem;
    const fs::path base(::testing::TempDir());
    RemoveLeftOvers(base);
    std::random_device random;
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
      const fs::path folder = base / (std::string(kPrefix) + TestProcessTag() + "-" + suffix);
      std::error_code ec;
      // Never a path that is there already, a link included.
      if (!fs::create_directory(folder, ec)) continue;
      // Others may pass through to a name they are given (CUPS's filters run as another
      // user), but not list it.
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                      fs::perm_options::replace, ec);
      folder_ = folder;
      path_ = folder.string() + static_cast<char>(fs::path::preferred_separator);
    }
    if (path_.empty()) {
      // The tests still run, with names of their own in the temporary folder itself.
      std::fprintf(stderr, "warning: no folder of the test process's own could be made in %s\n",
                   base.string().c_str());
      path_ = ::testing::TempDir() + "kv" + TestProcessTag() + "_";
    }
  }
  ~ProcessFolder() {
    // A child made by fork that ends through exit leaves its parent's files alone.
    if (folder_.empty() || sim::HostProcessId() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;

  // With its separator at the end.
  const std::string& path() const { return path_; }

 private:
  std::uint32_t owner_;
  std::filesystem::path folder_;  // empty when none could be made
  std::string path_;
};

inline ProcessFolder& Folder() {
  static ProcessFolder folder;
  return folder;
}

// Made as the program starts, before any test changes the environment.
inline const bool kFolderMadeAtStart = (Folder(), true);

}  // namespace test_temp

// The process's own folder, with its separator at the end.
inline const std::string& TestTempFolder() {
  return test_temp::Folder().path();
}

// A file or folder of this process's own: `name` inside its folder.
inline std::string UniqueTempPath(std::string_view name) {
  return TestTempFolder() + std::string(name);
}
