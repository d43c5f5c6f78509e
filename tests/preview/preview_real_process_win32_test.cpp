// The preview application started by the system's own CreateProcessW.
#include <gtest/gtest.h>

#include "preview/print_preview_app.h"
#include "preview_fixture.h"
#include "support/backend_choice.h"
#include "support/host_probe.h"

namespace {

// For the fixture's lifetime, process creation goes to the real system instead of the simulated
// one.
class RealPreviewTest : public PreviewTest {
 protected:
  RealFacility real_{sim::Facility::Processes};
};

// Through the real CreateProcessW, the parent keeps only the pipe's write end, and it is not
// inheritable. The child's record shows the command line passed through unchanged, the fixed GS_
// values, and the record variable in its environment. It also shows standard input closing after 0
// bytes once EndSession closes the write end.
TEST_F(RealPreviewTest, TheSystemStartsItWithItsPipeEnvironmentAndCommandLineAsGiven) {
  ASSERT_TRUE(sim::machine().UsesReal(sim::Facility::Processes));
  Install();
  kv::PrintPreviewApp app;
  app.StartSession(u"-printername \"Office\" -docname \"a b\"");
  ASSERT_TRUE(app.started);
  {
    // What stays with us is the pipe's write end: a handle of the system's, not inherited.
    auto guard = sim::machine().lock();
    const auto& pipes = sim::machine().Processes().pipes;
    ASSERT_EQ(pipes.size(), 1u);
    bool inheritable = true;
    // inheritable starts as true, so reading false afterwards shows the probe wrote it.
    EXPECT_TRUE(HostHandleInheritable(reinterpret_cast<std::uintptr_t>(pipes.begin()->first),
                                      &inheritable));
    EXPECT_FALSE(inheritable);
    EXPECT_TRUE(sim::machine().Processes().systemHandles.empty());  // closed after the start
  }
  app.EndSession();
  EXPECT_EQ(OpenPipeEnds(), 0u);
  const std::string seen = StandInRecord();
  // The line the plug-in made, not one put together again from its arguments.
  EXPECT_NE(seen.find("cmdline: \"C:\\Program Files\\VX Publishing\\vxpreview.exe\" "
                      "-printername \"Office\" -docname \"a b\"\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("arg 4: a b\n"), std::string::npos);
  EXPECT_NE(seen.find("env: GS_LIB=XXXX\n"), std::string::npos);
  EXPECT_NE(seen.find("env: GS_DLL=YYYY\n"), std::string::npos);
  EXPECT_NE(seen.find("env: KVSTANDIN_RECORD="), std::string::npos);
  EXPECT_NE(seen.find("fd: 0\n"), std::string::npos);
  EXPECT_NE(seen.find("stdin: end of file after 0 bytes"), std::string::npos);
}

// Mapping the program to a folder that does not exist makes the real start fail. StartSession
// throws and leaves started false, and the one launch is recorded as not started with a nonzero
// error.
TEST_F(RealPreviewTest, AProgramTheSystemCannotStartIsReported) {
  Install();
  {
    auto guard = sim::machine().lock();
    sim::machine().Processes().programs[std::u16string(kInstallDir) + u"\\" + kExe] =
        "Z:\\no such folder\\vxpreview.exe";
  }
  kv::PrintPreviewApp app;
  EXPECT_THROW(app.StartSession(u"-printername \"Office\""), std::exception);
  EXPECT_FALSE(app.started);
  auto guard = sim::machine().lock();
  ASSERT_EQ(sim::machine().Processes().launches.size(), 1u);
  EXPECT_FALSE(sim::machine().Processes().launches[0].started);
  EXPECT_NE(sim::machine().Processes().launches[0].error, 0u);
}

}  // namespace
