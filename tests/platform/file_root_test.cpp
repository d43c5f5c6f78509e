// The simulated machine's real folder: made only when a file call needs it, owner-only and
// fresh, and never left through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"
#include "support/sim_fixture.h"
#include "support/temp_path.h"

namespace {

namespace fs = std::filesystem;

// The fixture adds an empty host folder outside the machine's folder, made before each test and
// removed after, so a test can check that nothing the machine does lands in it.
class FileRootTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    outside_ = fs::path(UniqueTempPath("outside"));
    // Any leftover at this path is cleared so that OutsideIsEmpty starts out true.
    fs::remove_all(outside_);
    fs::create_directories(outside_);
  }
  void TearDown() override {
    fs::remove_all(outside_);
    SimTest::TearDown();
  }
  bool OutsideIsEmpty() const { return fs::is_empty(outside_); }
  fs::path outside_;
};

TEST_F(FileRootTest, MadeOnFirstUseOwnerOnlyAndNeverReused) {
  EXPECT_FALSE(sim::machine().HasFileRoot());
  // PutFile answers 0 when it succeeds and an error code otherwise.
  EXPECT_EQ(sim::machine().PutFile(u"C:\\Windows\\Temp\\a.txt", "a"), 0u);
  // A file put while setting up stays in memory until a file call needs a real one.
  EXPECT_FALSE(sim::machine().HasFileRoot());
  // Opening for writing is the first call that needs a real file, so the root is made now and the
  // file held in memory is laid out under it.
  FILE* f = platform::OpenFile(u"C:\\Windows\\Temp\\b.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_TRUE(sim::machine().HasFileRoot());
  const std::string first = sim::machine().FileRoot();
  // Drive C becomes a "c" folder under the root, and the rest of the path keeps its spelling.
  EXPECT_TRUE(fs::is_regular_file(first + "/c/Windows/Temp/a.txt"));
  struct stat st {};
  // lstat is used so that a link standing in for the root would fail the S_ISDIR check.
  ASSERT_EQ(lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Mode 0700 lets only the owner read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  // The standard folders are there.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"),
            FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\Public\\Documents"), FILE_ATTRIBUTE_DIRECTORY);

  // Reset removes the folder and the files in memory, and the next root gets a new path.
  sim::machine().Reset();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(sim::machine().HasFileRoot());
  EXPECT_EQ(sim::machine().FileBytes(u"C:\\Windows\\Temp\\a.txt"), std::nullopt);
  EXPECT_NE(sim::machine().FileRoot(), first);
}

TEST_F(FileRootTest, APathSomeoneMadeFirstIsNotTakenOver) {
  // The folder name a guessable scheme would use, made beforehand with a link to elsewhere.
  const char* tmp = std::getenv("TMPDIR");
  // This builds the name from TMPDIR, or /tmp when it is unset or empty, and the process id.
  const fs::path guessed =
      fs::path(tmp && *tmp ? tmp : "/tmp") / ("kvrend-sim-" + std::to_string(getpid()));
  // If the folder already exists, made is false, and the test neither plants a link nor removes
  // anything.
  const bool made = fs::create_directory(guessed);
  if (made) fs::create_directory_symlink(outside_, guessed / "c");
  EXPECT_EQ(sim::machine().PutFile(u"C:\\taken.txt", "x"), 0u);
  EXPECT_NE(fs::path(sim::machine().FileRoot()), guessed);
  // Nothing reached outside_ through the planted "c" link.
  EXPECT_TRUE(OutsideIsEmpty());
  if (made) fs::remove_all(guessed);
}

TEST_F(FileRootTest, LinksInsideTheMachineAreNeverFollowed) {
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Data\\keep.txt", "k"), 0u);
  // HostPath gives the real folder behind C:\Data, so links can be planted inside the machine.
  const std::string data = platform::HostPath(u"C:\\Data");
  std::ofstream(outside_ / "victim.txt") << "original";
  ASSERT_EQ(symlink(outside_.c_str(), (data + "/linked").c_str()), 0);
  ASSERT_EQ(symlink((outside_ / "victim.txt").c_str(), (data + "/file.txt").c_str()), 0);

  struct Case {
    const char16_t* path;
    const char* mode;
  } cases[] = {
      {u"C:\\Data\\linked\\new.txt", "wb"},  // a link as a folder on the way
      {u"C:\\Data\\LINKED\\new.txt", "ab"},  // found without case
      {u"C:\\Data\\file.txt", "wb"},         // a link as the file itself
      {u"C:\\Data\\file.txt", "rb"},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    // Every case must fail and set some error; the mode tells the cases apart in a failure
    // message.
    EXPECT_EQ(platform::OpenFile(c.path, c.mode), nullptr) << c.mode;
    EXPECT_NE(GetLastError(), kSentinel) << c.mode;
  }
  EXPECT_NE(sim::machine().PutFile(u"C:\\Data\\linked\\put.txt", "p"), 0u);
  EXPECT_NE(sim::machine().PutFile(u"C:\\Data\\file.txt", "p"), 0u);
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\linked\\victim.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(kSentinel);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Data\\linked\\sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A link is reported as a reparse point rather than as what it points to.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\linked"), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"), FILE_ATTRIBUTE_REPARSE_POINT);

  std::ifstream in(outside_ / "victim.txt");
  std::string text;
  std::getline(in, text);
  // The file behind the link keeps its text, and outside_ still holds only that one entry.
  EXPECT_EQ(text, "original");
  EXPECT_EQ(fs::directory_iterator(outside_)->path().filename(), "victim.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
}

TEST_F(FileRootTest, FilesAreFoundWithoutCaseAndFoldersAreNotFiles) {
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Data\\Mixed.TXT", "m"), 0u);
  // The lookup matches a file stored as "Mixed.TXT" even though the spelling differs in case.
  EXPECT_EQ(sim::machine().FileBytes(u"c:\\DATA\\mixed.txt"), "m");
  SetLastError(kSentinel);
  // Opening a folder as a file is denied.
  EXPECT_EQ(platform::OpenFile(u"C:\\Data", "rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(kSentinel);
  EXPECT_EQ(platform::OpenFile(u"C:\\Missing\\x.txt", "wb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  SetLastError(kSentinel);
  // A file on the way to the target counts as a missing path, not a folder.
  EXPECT_EQ(platform::OpenFile(u"C:\\Data\\Mixed.TXT\\x.txt", "rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
