// The preview application started as a real child process.
#include "preview/print_preview_app.h"

#include <gtest/gtest.h>

#include "platform/environment_vars.h"
#include "preview/ipc_exception.h"
#include "preview/preview_command_line.h"
#include "preview_fixture.h"

namespace {

using PrintPreviewAppTest = PreviewTest;

// GS_LIB is set in the caller to show that the child gets its own GS_LIB and GS_DLL values, not
// inherited ones. The absence of HOME shows the child does not get the host's environment. Only
// descriptors 0 to 2 are open, so no other pipe end leaks into the child.
TEST_F(PrintPreviewAppTest, StartsTheProgramWithItsArgumentsEnvironmentAndOnlyItsInput) {
  Install();
  sim::machine().SetEnvironmentVariable(u"GS_LIB", u"C:\\elsewhere");
  {
    kv::PrintPreviewApp app;
    app.StartSession(u"-printername \"Office\" -docname \"a b\"");
    EXPECT_TRUE(app.started);
    EXPECT_EQ(OpenPipeEnds(), 1u);  // only the write end stays with us
    app.EndSession();
    EXPECT_EQ(OpenPipeEnds(), 0u);
  }
  const std::string seen = StandInRecord();
  EXPECT_NE(seen.find("arg 0: C:\\Program Files\\VX Publishing\\vxpreview.exe\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("arg 1: -printername\narg 2: Office\narg 3: -docname\narg 4: a b\n"),
            std::string::npos);
  EXPECT_NE(seen.find("env: GS_LIB=XXXX\n"), std::string::npos);
  EXPECT_NE(seen.find("env: GS_DLL=YYYY\n"), std::string::npos);
  EXPECT_EQ(seen.find("C:\\elsewhere"), std::string::npos);
  EXPECT_EQ(seen.find("env: HOME="), std::string::npos);  // not the host's environment
  EXPECT_NE(seen.find("fd: 0\nfd: 1\nfd: 2\n"), std::string::npos);
  EXPECT_EQ(seen.find("fd: 3"), std::string::npos);
  EXPECT_NE(seen.find("stdin: end of file after 0 bytes"), std::string::npos);
  // The caller's own environment is untouched.
  WCHAR value[64];
  // The return value is the length without the terminator: "C:\elsewhere" is 12 characters. 0
  // means GS_DLL was never set in the caller.
  EXPECT_EQ(GetEnvironmentVariableW(u"GS_LIB", value, 64), 12u);
  EXPECT_EQ(GetEnvironmentVariableW(u"GS_DLL", value, 64), 0u);
  auto guard = sim::machine().lock();
  ASSERT_EQ(sim::machine().Processes().launches.size(), 1u);
  EXPECT_EQ(sim::machine().Processes().launches[0].applicationName,
            u"C:\\Program Files\\VX Publishing\\vxpreview.exe");
}

// Without the registry key, StartSession throws an IPCException whose line and message identify
// the failed start, and nothing is launched. EndSession afterwards must not throw.
TEST_F(PrintPreviewAppTest, WithoutTheRegistryKeyNothingIsLaunched) {
  kv::PrintPreviewApp app;
  try {
    app.StartSession(u"-printername \"Office\"");
    FAIL() << "started";
  } catch (const kv::Fenwick::IPCException& e) {
    EXPECT_EQ(e.Line(), 188);
    EXPECT_STREQ(e.what(),
                 "CreateProcess failed (IPCException - line 188 of "
                 "..\\..\\core\\libs\\Fenwick\\PrintPreviewApp)");
  }
  EXPECT_FALSE(app.started);
  EXPECT_TRUE(sim::machine().Processes().launches.empty());
  // A failed start only clears the flag: the document end's EndSession closes the write end
  // without a second exception.
  EXPECT_NO_THROW(app.EndSession());
  EXPECT_EQ(OpenPipeEnds(), 0u);
}

TEST_F(PrintPreviewAppTest, UnreadableValuesAndASecondEnd) {
  const auto key = u"SOFTWARE\\Corvantis\\VX Publishing Center";
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Other", REG_SZ, sim::SzBytes(u"x"));
  kv::PrintPreviewApp app;
  try {
    app.StartSession(u"");
    FAIL();
  } catch (const kv::Fenwick::IPCException& e) {
    EXPECT_EQ(e.Line(), 117);
    EXPECT_EQ(e.Message(), "Cannot read the InstallDir key from registry");
  }
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"InstallDir", REG_SZ,
                                  sim::SzBytes(kInstallDir));
  try {
    app.StartSession(u"");
    FAIL();
  } catch (const kv::Fenwick::IPCException& e) {
    EXPECT_EQ(e.Line(), 133);
  }
  Install();
  app.StartSession(u"");
  app.EndSession();
  try {
    app.EndSession();
    FAIL();
  } catch (const kv::Fenwick::IPCException& e) {
    EXPECT_EQ(e.Line(), 259);
    EXPECT_EQ(e.Message(), "CloseHandle on PrintPreviewApp stdin failed");
  }
  // The child still saw end of file on its input.
  EXPECT_NE(StandInRecord().find("stdin: end of file"), std::string::npos);
}

// Each string switch is quoted. An embedded quote gets a backslash, and trailing backslashes are
// doubled so they cannot escape the closing quote. The text "-copies 99" inside the printer name
// therefore stays part of the value, and numeric switches are written unquoted.
TEST(PreviewArguments, QuotedSoThatNoNameAddsASwitch) {
  kv::PreviewDocument doc;
  doc.printerName = u"Off\"ice -copies 99\\";
  doc.formName = u"A4";
  doc.width = 2100, doc.length = 2970, doc.orientation = 1, doc.copies = 2, doc.collate = 1;
  doc.appName = u"WRITER.EXE";
  doc.documentName = u"C:\\docs\\";
  EXPECT_EQ(kv::BuildPreviewArguments(doc),
            u"-printername \"Off\\\"ice -copies 99\\\\\" -papersize \"A4\" -width 2100 "
            u"-length 2970 -orientation 1 -copies 2 -collation 1 -appname \"WRITER.EXE\" "
            u"-docname \"C:\\docs\\\\\"");
  // A long printer name is cut so that its part ends within 255 characters, quotes closed.
  doc.printerName = std::u16string(400, u'P');
  doc.documentName = std::u16string(2000, u'D');
  const std::u16string args = kv::BuildPreviewArguments(doc);
  EXPECT_LE(args.size(), 999u);
  const size_t paper = args.find(u" -papersize \"");
  ASSERT_NE(paper, std::u16string::npos);
  // " -papersize \"" is 13 characters, so this places the text just after that opening quote at
  // 255.
  EXPECT_EQ(paper + 13, 255u);
  EXPECT_EQ(args.back(), u'"');
  // The 2000-character document name is cut, yet the arguments still end with its closing quote
  // and stay within 999 characters.
  EXPECT_EQ(args.substr(args.size() - 3), u"DD\"");
}

// With a 60-character program and a limit of 1024, the arguments do not fit, so whole switches are
// dropped from the end: "-c" and its value go entirely. The "-b" inside quotes belongs to the
// value of "-a" and stays. Arguments that fit come back unchanged.
TEST(PreviewArguments, TooLongACommandLineDropsWholeSwitches) {
  const std::u16string program(60, u'x');
  const std::u16string args = u"-a \"1 -b\" -c \"" + std::u16string(2000, u'z') + u"\"";
  EXPECT_EQ(kv::FitArguments(program, args, 1024), u"-a \"1 -b\"");
  EXPECT_EQ(kv::FitArguments(program, u"-a \"1\"", 1024), u"-a \"1\"");
}

}  // namespace
