// Names a Windows host reads as something else (a device, a name cut at a trailing dot or space,
// a drive-relative or UNC form) are plain files inside the machine's folder on every host, or
// refused: nothing reaches past the folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"
#include "support/sim_fixture.h"

namespace {

using MachineFileNamesTest = SimTest;

TEST_F(MachineFileNamesTest, DeviceNamesAndTrailingDotsAreFilesOfTheMachine) {
  const char16_t* const names[] = {u"C:\\Windows\\Temp\\CON", u"C:\\Windows\\Temp\\nul.txt",
                                   u"C:\\Windows\\Temp\\AUX", u"C:\\Windows\\Temp\\dot.",
                                   u"C:\\Windows\\Temp\\space "};
  int n = 0;
  for (const char16_t* name : names) {
    const std::string bytes = "file " + std::to_string(n++);
    FILE* f = platform::OpenFile(name, "wb");
    ASSERT_NE(f, nullptr) << platform::HostPath(name);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
    std::string back;
    ASSERT_TRUE(platform::ReadWholeFile(name, &back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(GetFileAttributesW(name), FILE_ATTRIBUTE_NORMAL);
  }
  // Each is its own file in the machine's temporary folder, under its own name (listed only: a
  // host path in the plain form would name the device or the shortened name instead).
  std::set<std::string> listed;
  for (const auto& entry :
       std::filesystem::directory_iterator(platform::HostPath(sim::machine().TempDirectory())))
    listed.insert(entry.path().filename().string());
  EXPECT_EQ(listed, (std::set<std::string>{"CON", "nul.txt", "AUX", "dot.", "space "}));
}

TEST_F(MachineFileNamesTest, OtherPathFormsAreRefused) {
  const char16_t* const paths[] = {u"\\\\server\\share\\x.txt",  u"\\\\?\\C:\\x.txt",
                                   u"\\\\.\\C:\\x.txt",          u"C:x.txt",
                                   u"\\Windows\\x.txt",          u"C:\\Windows\\x.txt:stream",
                                   u"C:\\Windows\\..\\..\\x.txt"};
  for (const char16_t* path : paths) {
    SetLastError(kSentinel);
    EXPECT_EQ(platform::OpenFile(path, "wb"), nullptr);
    EXPECT_NE(GetLastError(), kSentinel);
    EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(platform::HostPath(path).empty());
  }
}

}  // namespace
