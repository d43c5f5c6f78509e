/*
 * Tests the job-storage option helpers: reading installed memory from an option string, refreshing
 * the hard-disk, retention and memory settings from printer features, dropping a storage mode
 * those options cannot support, and the check that storage is possible. RefreshInstalledOptions
 * reads features through the device object and writes into the settings record, while
 * JobStorageCheckPasses reads only that record, so its cases set the fields directly.
 */
#include "jobstream/job_storage_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "frame/per_job_record.h"
#include "support/writer_fixture.h"

namespace {

class JobStorageOptionsTest : public WriterTest {
 protected:
  // Writes the listed values into the two mode arrays from element 0 up; elements past the list
  // keep what they held.
  void Modes(std::initializer_list<uint32_t> disk, std::initializer_list<uint32_t> noDisk) {
    size_t i = 0;
    for (uint32_t v : disk) S().Set<"diskJobModes">(v, i++);
    i = 0;
    for (uint32_t v : noDisk) S().Set<"noDiskJobModes">(v, i++);
  }
};

TEST(InstalledMemoryTest, ParsesTheOptionWithinItsLength) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    const char* option;
    int32_t megabytes;
  } cases[] = {
      {"512MB", 512},   {"64-128MB", 64}, {"1.75-2GB", 1},  // the part before the dash, truncated
      {"MB256", 256},              // a letter first: two characters skipped
      {"X 48", 48},     {"M", 0},  // shorter than what is skipped
      {"Q", 0},         {"", 0},          {"None", 0},     {"-256", 0}, {"99999999999MB", kMax},
      {"9e99-x", kMax},
  };
  // Numbers past the int32 range saturate to kMax; no leading digit after any skip, or a leading
  // dash, gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(kv::ParseInstalledMemory(c.option), c.megabytes) << c.option;
}

// Without features each field keeps 7; a present feature overwrites it, and both Installed and
// TRUE read as 1.
TEST_F(JobStorageOptionsTest, RefreshReadsTheFeaturesAndKeepsWhatIsMissing) {
  S().Set<"hardDiskInstalled">(7);
  S().Set<"jobRetentionInstalled">(7);
  S().Set<"installedMemory">(7);
  kv::RefreshInstalledOptions(&devobj_, S());
  EXPECT_EQ(S().Get<"hardDiskInstalled">(), 7u);
  EXPECT_EQ(S().Get<"jobRetentionInstalled">(), 7u);
  EXPECT_EQ(S().Get<"installedMemory">(), 7u);

  Feature("PrinterHardDisk", "Installed");
  Feature("JobRetention", "NotInstalled");
  Feature("InstalledMemory", "256MB");
  kv::RefreshInstalledOptions(&devobj_, S());
  EXPECT_EQ(S().Get<"hardDiskInstalled">(), 1u);
  EXPECT_EQ(S().Get<"jobRetentionInstalled">(), 0u);
  EXPECT_EQ(S().Get<"installedMemory">(), 256u);

  // "Memory" comes before "InstalledMemory".
  Feature("Memory", "64-96MB");
  Feature("PrinterHardDisk", "true");
  Feature("JobRetention", "TRUE");
  kv::RefreshInstalledOptions(&devobj_, S());
  // Memory 64-96MB wins over InstalledMemory 256MB and gives 64.
  EXPECT_EQ(S().Get<"installedMemory">(), 64u);
  EXPECT_EQ(S().Get<"jobRetentionInstalled">(), 1u);
}

TEST_F(JobStorageOptionsTest, DiskJobModesDropQuickCopyAndStoredJobs) {
  const struct {
    bool disk;
    uint32_t mode;
    uint32_t check;
    uint32_t after;
  } cases[] = {
      {true, 3, 1, 3},                     // every disk mode on
      {false, 3, 1, 0},                    // a mode off without disk
      {false, 4, 1, 0}, {false, 2, 1, 2},  // only quick copy and stored jobs are dropped
      {false, 4, 0, 4},                    // not checked
  };
  // All disk modes are on and the no-disk modes on but the fifth; with check 1 the refresh drops
  // modes 3 and 4 when no disk is found, while check 0 leaves the mode alone.
  Modes({1, 1, 1, 1, 1}, {1, 1, 1, 1, 0});
  for (const auto& c : cases) {
    Feature("PrinterHardDisk", c.disk ? "Installed" : "NotInstalled");
    S().Set<"jobStorageCheck">(c.check);
    S().Set<"jobStorageMode">(c.mode);
    kv::RefreshInstalledOptions(&devobj_, S());
    EXPECT_EQ(S().Get<"jobStorageMode">(), c.after) << c.disk << c.mode << c.check;
  }
}

// Check 0 needs a disk, 2 does not, 3 fails; required retention needs it installed; required
// memory is compared signed. Check 1 passes with two modes on among the first four entries of the
// array for the disk state, or here one on that is not the first.
TEST_F(JobStorageOptionsTest, CheckFollowsRetentionMemoryAndModes) {
  const struct {
    const char* what;
    uint32_t check, disk, retentionRequired, retentionInstalled;
    uint32_t required, installed;
    std::initializer_list<uint32_t> diskModes, noDiskModes;
    bool passes;
  } cases[] = {
      {"check 0 with disk", 0, 1, 0, 0, 0, 0, {}, {}, true},
      {"check 0 without disk", 0, 0, 0, 0, 0, 0, {}, {}, false},
      {"check 2 without disk", 2, 0, 0, 0, 0, 0, {}, {}, true},
      {"check 3", 3, 1, 0, 0, 0, 0, {}, {}, false},
      {"retention missing", 0, 1, 1, 0, 0, 0, {}, {}, false},
      {"retention there", 2, 0, 1, 1, 0, 0, {}, {}, true},
      {"memory short", 2, 0, 0, 0, 128, 64, {}, {}, false},
      {"memory enough", 2, 0, 0, 0, 64, 64, {}, {}, true},
      // Signed: a required size above 2 GB reads as negative and passes.
      {"memory signed", 2, 0, 0, 0, 0x80000000u, 64, {}, {}, true},
      {"two disk modes", 1, 1, 0, 0, 0, 0, {0, 1, 0, 1}, {}, true},
      {"one disk mode, first on", 1, 1, 0, 0, 0, 0, {1, 0, 0, 0}, {}, false},
      {"one disk mode, first off", 1, 1, 0, 0, 0, 0, {0, 0, 1, 0}, {}, true},
      {"fifth entry not counted", 1, 1, 0, 0, 0, 0, {1, 0, 0, 0, 1}, {}, false},
      {"two modes without disk", 1, 0, 0, 0, 0, 0, {}, {1, 1, 0, 0}, true},
      {"one mode without disk", 1, 0, 0, 0, 0, 0, {1, 1, 1, 1}, {1, 0, 0, 0}, false},
      {"modes with short memory", 1, 1, 0, 0, 2, 1, {1, 1, 1, 1}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both arrays are cleared before each case because Modes writes only the listed elements.
    Modes({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
    Modes(c.diskModes, c.noDiskModes);
    S().Set<"jobStorageCheck">(c.check);
    S().Set<"hardDiskInstalled">(c.disk);
    S().Set<"jobRetentionRequired">(c.retentionRequired);
    S().Set<"jobRetentionInstalled">(c.retentionInstalled);
    S().Set<"requiredMemory">(c.required);
    S().Set<"installedMemory">(c.installed);
    EXPECT_EQ(kv::JobStorageCheckPasses(S()), c.passes);
  }
}

}  // namespace
