// Names a Windows host reads as something else (a device, a name cut at a trailing dot or space,
// a drive-relative or UNC form) are plain files inside the machine's folder on every host, or
// refused: nothing reaches past the folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/text_codec.h"
#include "platform/win_errors.h"
#include "support/sim_fixture.h"
#include "support/temp_path.h"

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

// A Windows host would shorten ".. " and ". " to ".." and "." and so climb out; here they are
// names of their own inside the machine, as is every other drive and either separator. (Each
// file is told apart by its bytes: a host listing would itself shorten the names it walks.)
TEST_F(MachineFileNamesTest, NamesThatWouldClimbOnAWindowsHostStayInside) {
  const std::string root = sim::machine().FileRoot();
  ASSERT_FALSE(root.empty());
  const std::filesystem::path outside = std::filesystem::path(root).parent_path();
  const std::string leaf = "kv" + TestProcessTag() + "_climb.txt";
  const std::u16string name = platform::FromUtf8(leaf);
  const std::u16string paths[] = {
      u"C:\\.. \\.. \\.. \\" + name, u"C:\\. \\.. \\" + name, u"C:\\...\\" + name,
      u"D:\\.. \\" + name,           u"c:/.. /" + name,       u"Z:\\data\\" + name};
  std::vector<std::u16string> written;
  for (const std::u16string& path : paths) {
    // Each folder on the way made first, as a job's capture or log writer would.
    for (size_t at = path.find_first_of(u"\\/", 3); at != std::u16string::npos;
         at = path.find_first_of(u"\\/", at + 1))
      CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    SetLastError(kSentinel);
    FILE* f = platform::OpenFile(path, "wb");
    if (!f) {
      EXPECT_NE(GetLastError(), kSentinel) << platform::Utf8(path);
      continue;
    }
    ASSERT_GE(std::fputs(platform::Utf8(path).c_str(), f), 0);
    ASSERT_EQ(std::fclose(f), 0);
    written.push_back(path);
    const std::string host = platform::HostPath(path);
    EXPECT_EQ(host.rfind(root + "/", 0), 0u) << host;
  }
  EXPECT_GE(written.size(), 4u);
  for (const std::u16string& path : written) {
    std::string back;
    EXPECT_TRUE(platform::ReadWholeFile(path, &back)) << platform::Utf8(path);
    EXPECT_EQ(back, platform::Utf8(path)) << "a file of its own";
  }
  for (const auto& at : {outside, outside.parent_path(), outside.parent_path().parent_path()})
    EXPECT_FALSE(std::filesystem::exists(at / leaf)) << (at / leaf).string();
}

}  // namespace
