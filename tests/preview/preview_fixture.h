// The preview application installed on the simulated machine, played by the stand-in program
// that records how it was started.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/sim/machine.h"
#include "platform/sim/process_state.h"
#include "platform/text_codec.h"
#include "preview/preview_log.h"
#include "support/sim_fixture.h"
#include "support/test_paths.h"

class PreviewTest : public SimTest {
 protected:
  static constexpr const char16_t* kInstallDir = u"C:\\Program Files\\VX Publishing";
  static constexpr const char16_t* kExe = u"vxpreview.exe";

  void SetUp() override {
    SimTest::SetUp();
    kv::PreviewLog::ResetForTesting();
    record_ = platform::HostPath(sim::machine().TempDirectory()) + "/standin.txt";
    // Any earlier record is removed first: StandInRecord returns as soon as the file opens, so a
    // leftover file would be read as this test's result.
    std::remove(record_.c_str());
    sim::machine().SetEnvironmentVariable(u"KVSTANDIN_RECORD", platform::FromUtf8(record_));
    // The programs table is shared with the launch code, so it is changed only under the machine's
    // lock.
    auto guard = sim::machine().lock();
    sim::machine().Processes().programs[std::u16string(kInstallDir) + u"\\" + kExe] =
        BinProgram("kvpreview_standin");
  }
  void TearDown() override {
    // Children must be gone before the log is reset and the machine torn down; a child still
    // running fails the test here.
    EXPECT_TRUE(sim::WaitForChildren(6000));
    kv::PreviewLog::ResetForTesting();
    SimTest::TearDown();
  }
  // Writes the two values the launch reads, InstallDir and ExeName, so the program path becomes
  // kInstallDir, a backslash and kExe.
  void Install() {
    const auto key = u"SOFTWARE\\Corvantis\\VX Publishing Center";
    sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"InstallDir", REG_SZ,
                                    sim::SzBytes(kInstallDir));
    sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"ExeName", REG_SZ,
                                    sim::SzBytes(kExe));
  }
  // What the stand-in wrote once it finished (it gives up on its input after a few seconds).
  std::string StandInRecord() {
    for (int i = 0; i < 800; ++i) {
      std::string bytes;
      if (FILE* f = std::fopen(record_.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
        return bytes;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  // Pipes plus process handles the machine still tracks: 1 while a session holds its write end, 0
  // once everything is closed.
  size_t OpenPipeEnds() {
    auto guard = sim::machine().lock();
    return sim::machine().Processes().pipes.size() +
           sim::machine().Processes().processHandles.size();
  }
  std::string record_;
};
