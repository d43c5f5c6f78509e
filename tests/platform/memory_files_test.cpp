// The machine's files before its real folder exists: set-up files live in memory, lookups and
// whole reads are answered from there exactly as the folder would answer them, and the first
// call that needs a real file lays every one of them out.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/sim/host_folder.h"
#include "platform/win_errors.h"
#include "support/backend_choice.h"
#include "support/sim_fixture.h"
#include "support/temp_path.h"

namespace {

namespace fs = std::filesystem;

// Files kept in memory until a real one is needed are the simulated machine's: on the system's
// own files the folder is there from the first call.
class MemoryFilesTest : public SimTest {
 protected:
  SimulatedFacility simulatedFiles_{sim::Facility::Files};
};

// What a set of file calls answered, in order, with the last error of each.
struct Answer {
  std::string call;
  DWORD result;
  DWORD lastError;
  std::string bytes;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os) {
  *os << a.call << " -> " << a.result << " / " << a.lastError << " '" << a.bytes << "'";
}

const char16_t* const kPuts[] = {
    u"C:\\Drivers\\Setup.INI",           // a new folder and file
    u"c:\\DRIVERS\\setup.ini",           // the same file again, another spelling
    u"C:\\Drivers\\Setup.INI\\sub.txt",  // through a file
    u"C:\\Drivers",                      // onto a folder
    u"C:\\",                             // a drive
    u"C:\\a\\..\\b.txt",                 // climbing
    u"D:\\Other\\x.bin",                 // another drive
    u"relative.txt",
    u"C:\\Drivers\\Setup.INI:hidden",  // a named stream of a file
};

const char16_t* const kLookups[] = {
    u"C:\\Drivers\\Setup.INI",
    u"C:\\DRIVERS\\SETUP.ini",
    u"C:\\Drivers\\missing.ini",
    u"C:\\Missing\\setup.ini",
    u"C:\\Drivers\\Setup.INI\\sub.txt",
    u"C:\\Drivers",
    u"C:\\Windows\\Temp\\",
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3",
    u"C:\\",
    u"E:\\",
    u"D:\\other\\X.BIN",
    u"C:\\Drivers\\..\\Drivers\\Setup.INI",
    u"C:\\Drivers\\Setup.INI:hidden",
    u"C:\\Drivers:x\\Setup.INI",
};

std::vector<Answer> PutAndLookUp() {
  std::vector<Answer> answers;
  int n = 0;
  for (const auto* path : kPuts) {
    answers.push_back({"put", sim::machine().PutFile(path, "bytes " + std::to_string(n++)), 0, {}});
  }
  for (const auto* path : kLookups) {
    SetLastError(kSentinel);
    const DWORD attributes = GetFileAttributesW(path);
    answers.push_back({"attributes", attributes, GetLastError(), {}});
    std::string bytes = "untouched";
    SetLastError(kSentinel);
    const bool read = platform::ReadWholeFile(path, &bytes);
    answers.push_back({"read", read, GetLastError(), bytes});
    SetLastError(kSentinel);
    const bool tooLarge = platform::ReadWholeFile(path, &bytes, 3);
    answers.push_back({"read3", tooLarge, GetLastError(), bytes});
  }
  // Missing things are answered without the real folder.
  const char16_t* const missing[] = {u"C:\\Drivers\\missing.ini", u"C:\\Missing\\setup.ini",
                                     u"C:\\Drivers"};
  for (const auto* path : missing) {
    SetLastError(kSentinel);
    FILE* f = platform::OpenFile(path, "rb");
    answers.push_back({"open", f != nullptr, GetLastError(), {}});
    if (f) std::fclose(f);
    SetLastError(kSentinel);
    const BOOL deleted = DeleteFileW(path == missing[2] ? u"C:\\Drivers\\gone.txt" : path);
    answers.push_back({"delete", static_cast<DWORD>(deleted), GetLastError(), {}});
  }
  return answers;
}

TEST_F(MemoryFilesTest, AnswersAsTheRealFolderWould) {
  const std::vector<Answer> inMemory = PutAndLookUp();
  EXPECT_FALSE(sim::machine().HasFileRoot());

  sim::machine().Reset();
  ASSERT_FALSE(sim::machine().FileRoot().empty());
  const std::vector<Answer> onDisk = PutAndLookUp();
  EXPECT_EQ(inMemory, onDisk);

  // And the answers are the platform's, not merely the same twice.
  ASSERT_EQ(inMemory.size(), std::size(kPuts) + std::size(kLookups) * 3 + 6);
  const DWORD puts[] = {0,
                        0,
                        ERROR_PATH_NOT_FOUND,
                        ERROR_ACCESS_DENIED,
                        ERROR_ACCESS_DENIED,
                        ERROR_PATH_NOT_FOUND,
                        0,
                        ERROR_PATH_NOT_FOUND,
                        ERROR_INVALID_NAME};
  for (size_t i = 0; i < std::size(puts); ++i) EXPECT_EQ(inMemory[i].result, puts[i]) << i;
  const auto lookup = [&](size_t i, int which) { return inMemory[9 + i * 3 + which]; };
  EXPECT_EQ(lookup(0, 0).result, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(lookup(1, 1), (Answer{"read", 1, kSentinel, "bytes 1"}));
  EXPECT_EQ(lookup(1, 2), (Answer{"read3", 0, ERROR_FILE_TOO_LARGE, ""}));
  EXPECT_EQ(lookup(2, 0),
            (Answer{"attributes", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND, {}}));
  EXPECT_EQ(lookup(2, 1), (Answer{"read", 0, ERROR_FILE_NOT_FOUND, "untouched"}));
  EXPECT_EQ(lookup(3, 0),
            (Answer{"attributes", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND, {}}));
  EXPECT_EQ(lookup(4, 0),
            (Answer{"attributes", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND, {}}));
  EXPECT_EQ(lookup(5, 0).result, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(lookup(5, 1), (Answer{"read", 0, ERROR_ACCESS_DENIED, "untouched"}));
  EXPECT_EQ(lookup(6, 0).result, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(lookup(7, 0).result, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(lookup(8, 0).result, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(lookup(9, 0),
            (Answer{"attributes", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND, {}}));
  EXPECT_EQ(lookup(10, 1), (Answer{"read", 1, kSentinel, "bytes 6"}));
  EXPECT_EQ(lookup(11, 0),
            (Answer{"attributes", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND, {}}));
  for (size_t stream : {12, 13})
    EXPECT_EQ(lookup(stream, 1), (Answer{"read", 0, ERROR_INVALID_NAME, "untouched"})) << stream;
}

TEST_F(MemoryFilesTest, TheFirstRealFileCallLaysEveryFileOut) {
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Drivers\\Setup.INI", "one"), 0u);
  ASSERT_EQ(sim::machine().PutFile(u"c:\\drivers\\SETUP.ini", "two"), 0u);
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Windows\\Temp\\t.bin", std::string("\0\1", 2)), 0u);
  EXPECT_TRUE(sim::machine().HasFilesInMemory());
  // Reading a file that is there needs no real folder either.
  EXPECT_EQ(sim::machine().FileBytes(u"C:\\drivers\\setup.ini"), "two");
  EXPECT_FALSE(sim::machine().HasFileRoot());

  FILE* f = platform::OpenFile(u"C:\\Drivers\\Setup.INI", "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("+", f);
  std::fclose(f);
  ASSERT_TRUE(sim::machine().HasFileRoot());
  EXPECT_FALSE(sim::machine().HasFilesInMemory());
  const std::string root = sim::machine().FileRoot();
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The spelling first given, the bytes last given.
  EXPECT_EQ(read(root + "/c/Drivers/Setup.INI"), "two+");
  EXPECT_EQ(read(root + "/c/Windows/Temp/t.bin"), std::string("\0\1", 2));
  EXPECT_EQ(sim::machine().FileBytes(u"C:\\DRIVERS\\setup.INI"), "two+");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\Public\\Documents"), FILE_ATTRIBUTE_DIRECTORY);
}

// The variable that names the host's temporary folder, and setting it.
#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
void SetVariable(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}
void UnsetVariable(const char* name) {
  _putenv_s(name, "");
}
#else
constexpr const char* kTempVariable = "TMPDIR";
void SetVariable(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}
void UnsetVariable(const char* name) {
  unsetenv(name);
}
#endif

TEST_F(MemoryFilesTest, FilesStayInMemoryWhenTheFolderCannotBeMade) {
  const char* before = std::getenv(kTempVariable);
  const std::string saved = before ? before : "";
  ASSERT_EQ(sim::machine().PutFile(u"C:\\Drivers\\keep.txt", "kept"), 0u);
  const fs::path notAFolder = fs::path(UniqueTempPath("not-a-folder"));
  std::ofstream(notAFolder) << "x";
  SetVariable(kTempVariable, notAFolder.string());
  SetLastError(kSentinel);
  EXPECT_EQ(platform::OpenFile(u"C:\\Drivers\\new.txt", "wb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(sim::machine().HasFileRoot());
  EXPECT_EQ(sim::machine().FileBytes(u"C:\\Drivers\\keep.txt"), "kept");
  if (before)
    SetVariable(kTempVariable, saved);
  else
    UnsetVariable(kTempVariable);
  fs::remove(notAFolder);
  FILE* f = platform::OpenFile(u"C:\\Drivers\\new.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::is_regular_file(sim::machine().FileRoot() + "/c/Drivers/keep.txt"));
}

}  // namespace
