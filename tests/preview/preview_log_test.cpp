// The preview library's log and preferences.
#include "preview/preview_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/environment_vars.h"
#include "preview/preferences.h"
#include "preview_fixture.h"

namespace {

class PreviewLogTest : public PreviewTest {
 protected:
  std::string LogText() {
    std::string bytes;
    platform::ReadWholeFile(u"C:\\Windows\\Temp\\pv.log", &bytes);
    return bytes;
  }
  void UseLog(const char16_t* level) {
    sim::machine().SetEnvironmentVariable(u"LogFilePath", u"C:\\Windows\\Temp\\pv.log");
    sim::machine().SetEnvironmentVariable(u"NWT_LOG_LEVEL", level);
  }
  // Writes one error line and one exception line in the session category, and one trace line in
  // the process category. The exception line passes "%s broken" as an argument, so the test can
  // see it inserted as is rather than expanded again.
  void WriteOneOfEach() {
    kv::PreviewLog::Write(kv::kLogSession, kv::kSeverityError, "OEMStartDoc", 1037, "Unkown Error");
    kv::PreviewLog::Write(kv::kLogSession, kv::kSeverityException, "OEMEndDoc", 1553,
                          "Caught Exception - \"%s\"", "%s broken");
    kv::PreviewLog::Write(kv::kLogProcess, kv::kSeverityTrace, nullptr, 0, "trace %d", 5);
  }
};

// A level admits every severity up to it. Level 1 keeps only the error, 2 adds the exception, 5
// adds the trace, and -1 writes nothing after the start line. Each pattern expects a timestamp
// with three decimals, a hex value and two numbers in brackets before the text.
TEST_F(PreviewLogTest, LevelsDecideWhichLinesAreWritten) {
  struct Case {
    const char16_t* level;
    std::vector<std::string> lines;  // patterns of the lines after the start line
  } const cases[] = {
      {u"1", {R"(\[\d+\.\d{3} 0x[0-9a-f]+ 1 1\] OEMStartDoc:1037 Unkown Error)"}},
      {u"2",
       {R"(\[\d+\.\d{3} 0x[0-9a-f]+ 1 1\] OEMStartDoc:1037 Unkown Error)",
        R"(\[\d+\.\d{3} 0x[0-9a-f]+ 1 2\] OEMEndDoc:1553 Caught Exception - "%s broken")"}},
      {u"5",
       {R"(\[\d+\.\d{3} 0x[0-9a-f]+ 1 1\] OEMStartDoc:1037 Unkown Error)",
        R"(\[\d+\.\d{3} 0x[0-9a-f]+ 1 2\] OEMEndDoc:1553 Caught Exception - "%s broken")",
        R"(\[\d+\.\d{3} 0x[0-9a-f]+ 11 5\] trace 5)"}},
      {u"-1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf8(c.level));
    // Emptying the file and resetting the log on each pass makes the next write reopen the file
    // and read the level again.
    sim::machine().PutFile(u"C:\\Windows\\Temp\\pv.log", "");
    kv::PreviewLog::ResetForTesting();
    UseLog(c.level);
    WriteOneOfEach();
    const std::string text = LogText();
    // Each log begins with the 17-character header "\nLog started on \n": 1 newline, 15 characters
    // of text and 1 newline. That is why splitting into lines starts at offset 17.
    ASSERT_EQ(text.rfind("\nLog started on \n", 0), 0u) << text;
    std::vector<std::string> lines;
    size_t at = 17;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), c.lines.size()) << text;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << lines[i];
  }
}

// While a TraceScope lives, the thread's lines are indented by a tab. The scope writes "{
// Entering" when built and "Leaving ... }" when destroyed.
TEST_F(PreviewLogTest, TraceScopesIndentTheThreadsLines) {
  UseLog(u"5");
  {
    kv::TraceScope outer(10, 5, "Outer");
    kv::PreviewLog::Write(10, 5, nullptr, 0, "inside");
  }
  const std::string text = LogText();
  EXPECT_NE(text.find("] { Entering Outer\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] \tinside\n"), std::string::npos);
  EXPECT_NE(text.find("] Leaving Outer }\n"), std::string::npos);
}

// A path in a folder that does not exist cannot be opened, so Get falls back to standard error.
// Level 9 is rejected as invalid, leaving the level at -1, and both problems are reported on
// standard error.
TEST_F(PreviewLogTest, FallbacksToStandardError) {
  sim::machine().SetEnvironmentVariable(u"LogFilePath", u"C:\\No\\Such\\Folder\\pv.log");
  sim::machine().SetEnvironmentVariable(u"NWT_LOG_LEVEL", u"9");
  testing::internal::CaptureStderr();
  kv::PreviewLog& log = kv::PreviewLog::Get(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.ToStandardError());
  EXPECT_EQ(log.Level(), -1);
  EXPECT_NE(err.find("Can't open logfile C:\\No\\Such\\Folder\\pv.log, defaulting to stderr\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Logging level is invalid. defaults used.\n"), std::string::npos);
}

// Without LogFilePath the file goes in the current folder, System32 on the simulated machine. Its
// name depends on the category, so categories 11 and 1 give different files.
TEST_F(PreviewLogTest, DefaultFileInTheCurrentFolderByCategory) {
  sim::machine().SetEnvironmentVariable(u"NWT_LOG_LEVEL", u"1");
  kv::PreviewLog::Get(11);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32\\vxzorvel.log"), FILE_ATTRIBUTE_NORMAL);
  kv::PreviewLog::ResetForTesting();
  kv::PreviewLog::Get(1);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32\\vxprintpreview.log"),
            FILE_ATTRIBUTE_NORMAL);
}

// GetValue looks in the environment first and in the registry under the prefs path second.
// SetValue writes only the registry, so once the environment value is removed or unusable, the
// registry value shows again. SetPath moves lookups to another key, where the value is absent.
TEST_F(PreviewLogTest, PreferencesFromEnvironmentThenRegistry) {
  kv::NWT::APreferencesImpl prefs(u"Software\\Corvantis\\Fenwick\\");
  std::u16string value;
  EXPECT_FALSE(prefs.GetValue(u"LogFilePath", &value));
  EXPECT_TRUE(prefs.SetValue(u"LogFilePath", u"C:\\reg.log"));
  ASSERT_TRUE(prefs.GetValue(u"LogFilePath", &value));
  EXPECT_EQ(value, u"C:\\reg.log");
  sim::machine().SetEnvironmentVariable(u"LogFilePath", u"C:\\env.log");
  ASSERT_TRUE(prefs.GetValue(u"LogFilePath", &value));
  EXPECT_EQ(value, u"C:\\env.log");
  // An environment value too long for its buffer counts as not set.
  sim::machine().SetEnvironmentVariable(u"LogFilePath", std::u16string(1024, u'e'));
  ASSERT_TRUE(prefs.GetValue(u"LogFilePath", &value));
  EXPECT_EQ(value, u"C:\\reg.log");
  prefs.SetPath(u"Software\\Other\\");
  EXPECT_FALSE(prefs.GetValue(u"Missing", &value));
}

}  // namespace
