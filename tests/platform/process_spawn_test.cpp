// Pipes, child processes, temporary names and debugger output on the simulated machine.
#include "platform/process_spawn.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ansi_text.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/modules.h"
#include "platform/sim/machine.h"
#include "platform/sim/process_state.h"
#include "platform/win_errors.h"
#include "support/sim_fixture.h"

namespace {

using ProcessSpawnTest = SimTest;

// Only a pipe made with inheritable attributes starts out inheritable. The inherit mask with flags
// 0 clears that, a handle that is no pipe end fails, and a second close of the same end fails too.
TEST_F(ProcessSpawnTest, PipeEndsCloseOnceAndOnlyPipeEndsTakeInheritance) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, &sa, 0));
  EXPECT_TRUE(sim::machine().Processes().pipes.at(w).inheritable);
  ASSERT_TRUE(SetHandleInformation(w, HANDLE_FLAG_INHERIT, 0));
  EXPECT_FALSE(sim::machine().Processes().pipes.at(w).inheritable);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetHandleInformation(reinterpret_cast<HANDLE>(0x77), HANDLE_FLAG_INHERIT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(r));
  EXPECT_TRUE(CloseHandle(w));
  SetLastError(kSentinel);
  EXPECT_FALSE(CloseHandle(w));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(sim::machine().Processes().pipes.empty());
}

// A failed start is still recorded as a launch, with started false and its argv split.
TEST_F(ProcessSpawnTest, AnUnknownProgramIsNotStarted) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::u16string line = u"\"C:\\nothing.exe\" -a";
  SetLastError(kSentinel);
  EXPECT_FALSE(CreateProcessW(u"C:\\nothing.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(sim::machine().Processes().launches.size(), 1u);
  const auto& launch = sim::machine().Processes().launches[0];
  EXPECT_FALSE(launch.started);
  // The command line split by the platform's rules.
  EXPECT_EQ(launch.argv, (std::vector<std::string>{"C:\\nothing.exe", "-a"}));
}

// In the first line, two backslashes before a quote become one and the quote opens a quoted span,
// giving a\b c. In the second, a backslash before a quote is a literal quote, and two before the
// closing quote leave one. A quoted empty pair gives an empty argument, and backslashes not before
// a quote stay as they are.
TEST_F(ProcessSpawnTest, CommandLineSplitting) {
  struct Case {
    std::u16string line;
    std::vector<std::string> argv;
  } const cases[] = {
      {u"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
      {u"p \"a\\\"b\" \"c\\\\\"", {"p", "a\"b", "c\\"}},
      {u"\"C:\\Program Files\\x.exe\" -n \"\"", {"C:\\Program Files\\x.exe", "-n", ""}},
      {u"p a\\b", {"p", "a\\b"}},
  };
  for (const Case& c : cases) {
    sim::machine().Processes().launches.clear();
    STARTUPINFOW si{};
    PROCESS_INFORMATION pi{};
    std::u16string line = c.line;
    // The result is ignored because the launch and its argv are recorded whether or not a process
    // starts.
    CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    ASSERT_EQ(sim::machine().Processes().launches.size(), 1u);
    EXPECT_EQ(sim::machine().Processes().launches[0].argv, c.argv);
  }
}

TEST_F(ProcessSpawnTest, TempFileNamesAndExclusiveCreation) {
  char name[MAX_PATH] = {};
  // A non-zero unique number is used as given and no file is made. Only three characters of the
  // prefix are kept, and 0x1ab is written as 1AB in uppercase hex.
  EXPECT_EQ(GetTempFileNameA("C:\\Windows\\Temp\\", "VX_x", 0x1aB, name), 0x1abu);
  EXPECT_STREQ(name, "C:\\Windows\\Temp\\VX_1AB.tmp");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\VX_1AB.tmp"), INVALID_FILE_ATTRIBUTES);
  // With 0 a number is chosen and the file is created, so an exclusive create of that name then
  // fails with ERROR_FILE_EXISTS.
  const UINT n = GetTempFileNameA("C:\\Windows\\Temp", "VX_", 0, name);
  ASSERT_NE(n, 0u);
  EXPECT_EQ(GetFileAttributesW(platform::FromAnsi(name).c_str()), FILE_ATTRIBUTE_NORMAL);
  SetLastError(kSentinel);
  EXPECT_EQ(platform::CreateNewFile(platform::FromAnsi(name)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  SetLastError(kSentinel);
  EXPECT_EQ(GetTempFileNameA("C:\\No\\Folder", "VX_", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(ProcessSpawnTest, CurrentDirectoryProbesAndDebugOutput) {
  WCHAR buffer[64];
  const std::u16string dir = u"C:\\Windows\\System32";
  // The directory has 19 characters. A 19-unit buffer is too small, so the call returns 20, the
  // size with the terminator; a 20-unit buffer gets the text and a return of 19.
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), buffer), dir.size() + 1);
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(dir.size() + 1), buffer), dir.size());
  EXPECT_EQ(std::u16string(buffer), dir);
  EXPECT_TRUE(SetCurrentDirectoryW(u"C:\\Windows"));
  SetLastError(kSentinel);
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  OutputDebugStringA("one");
  OutputDebugStringA(nullptr);
  EXPECT_EQ(sim::machine().DebugOutput(), std::vector<std::string>{"one"});
}

// A plain function registered as an export, so GetProcAddress must hand back a pointer that really
// calls it.
int Answer() {
  return 42;
}

TEST_F(ProcessSpawnTest, ExportsOfALoadedModule) {
  const std::u16string path = sim::machine().DriverDirectory() + u"\\FAKE.DLL";
  sim::machine().PutFile(path, "MZ");
  sim::machine().Exports().Add(path, "Answer", &Answer);
  HMODULE m = LoadLibraryW(path.c_str());
  ASSERT_NE(m, nullptr);
  auto fn = reinterpret_cast<int (*)()>(GetProcAddress(m, "Answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(m, "Other"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // After FreeLibrary the handle is no longer known, so lookups fail with ERROR_INVALID_HANDLE
  // rather than ERROR_PROC_NOT_FOUND.
  EXPECT_TRUE(FreeLibrary(m));
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(m, "Answer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
