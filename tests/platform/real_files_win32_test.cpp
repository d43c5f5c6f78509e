// The machine's files on the system's own file system from the first call: its folder standing
// for the drives, and the same refusals of names that would lead out of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/last_error.h"
#include "support/backend_choice.h"
#include "support/host_probe.h"
#include "support/sim_fixture.h"

namespace {

class RealFilesTest : public SimTest {
 protected:
  RealFacility real_{sim::Facility::Files};
};

TEST_F(RealFilesTest, AMachinesFileIsOnTheSystemAtOnce) {
  ASSERT_TRUE(sim::machine().UsesReal(sim::Facility::Files));
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Windows\\Temp\\Setup.ini", "[a]\r\n"), 0u);
  EXPECT_TRUE(sim::machine().HasFileRoot());
  EXPECT_FALSE(sim::machine().HasFilesInMemory());
  std::string bytes;
  ASSERT_TRUE(HostFileBytes(platform::HostPath(u"C:\\Windows\\Temp\\Setup.ini"), &bytes));
  EXPECT_EQ(bytes, "[a]\r\n");
  // Written through the platform, read back by the system, names without case.
  FILE* f = platform::OpenFile(u"c:\\WINDOWS\\temp\\out.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite("\0\1\2", 1, 3, f), 3u);
  std::fclose(f);
  ASSERT_TRUE(HostFileBytes(platform::HostPath(u"C:\\Windows\\Temp\\out.bin"), &bytes));
  EXPECT_EQ(bytes, std::string("\0\1\2", 3));
  SetLastError(kSentinel);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\missing.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  const std::string root = sim::machine().FileRoot();
  sim::machine().Reset();
  EXPECT_FALSE(HostPathExists(root));
}

TEST_F(RealFilesTest, NamesThatWouldLeadOutOfTheFolderAreRefused) {
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Windows\\Temp\\a.txt", "a"), 0u);
  const std::string root = sim::machine().FileRoot();
  const char16_t* hostile[] = {
      u"\\\\server\\share\\x.txt",         // UNC
      u"\\\\.\\NUL",                       // a device
      u"\\\\?\\C:\\x.txt",                 // the host's own name space
      u"C:x.txt",                          // drive-relative
      u"C:\\Windows\\..\\..\\..\\x.txt",   // climbing out
      u"C:\\Windows\\Temp\\a.txt:hidden",  // a named stream
      u"C:\\Windows\\Temp\\a.txt::$DATA",
  };
  for (const char16_t* path : hostile) {
    SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)).c_str());
    SetLastError(kSentinel);
    FILE* f = platform::OpenFile(path, "wb");
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
    EXPECT_NE(GetLastError(), kSentinel);
  }
  EXPECT_FALSE(HostPathExists(root + "\\c\\windows\\temp\\a.txt:hidden"));
  EXPECT_FALSE(HostPathExists(root + "\\..\\x.txt"));  // beside the machine's folder
  std::string bytes;
  ASSERT_TRUE(HostFileBytes(platform::HostPath(u"C:\\Windows\\Temp\\a.txt"), &bytes));
  EXPECT_EQ(bytes, "a");  // the stream's write did not touch the file either
}

}  // namespace
