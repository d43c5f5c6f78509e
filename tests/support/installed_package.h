// The Debian package made from this build (packaging/make-deb.sh) and unpacked into a folder of
// the test's own, once per test program: what a server gets from `make deb` and dpkg.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

struct InstalledPackage {
  std::string deb;     // the package file
  std::string root;    // its contents, unpacked
  std::string error;   // why there is none
  std::string folder;  // everything of it, removed when the test program ends
  ~InstalledPackage() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

inline const InstalledPackage& ThePackage() {
  static const InstalledPackage package = [] {
    InstalledPackage p;
    if (Shell("command -v dpkg-deb").status != 0) {
      p.error = "dpkg-deb is not installed";
      return p;
    }
    const std::string dir = UniqueTempPath("pkg");
    std::filesystem::remove_all(dir);
    p.folder = dir;
    const std::string build = std::filesystem::path(BinPath("")).parent_path().string();
    // The build's install manifest is written by every install: one at a time.
    const CommandRun made = Shell("flock " + build + "/.kvrend-package.lock env KVREND_LINTIAN=0 " +
                                  SourcePath("/packaging/make-deb.sh") + " " + build + " " + dir);
    if (made.status != 0) {
      p.error = "make-deb.sh failed: " + made.out;
      return p;
    }
    p.deb = made.out.substr(0, made.out.find('\n'));
    p.root = dir + "/unpacked";
    const CommandRun unpacked = Shell("dpkg-deb -x " + p.deb + " " + p.root);
    if (unpacked.status != 0) p.error = "dpkg-deb -x failed: " + unpacked.out;
    return p;
  }();
  return package;
}
