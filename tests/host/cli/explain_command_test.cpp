// kvrend explain: each fragment with the settings its writer read before it.
#include <gtest/gtest.h>

#include <string>

#include "support/command_run.h"
#include "support/test_paths.h"

namespace {

const std::string kKvrend = BinPath("/kvrend");

// The block of `explain` output that starts with the first fragment whose text has `text`:
// from its "@" heading to the next heading.
std::string BlockOf(const std::string& out, const std::string& text) {
  const size_t at = out.find(text);
  if (at == std::string::npos) return {};
  const size_t start = out.rfind("\n@", at);
  const size_t end = out.find("\n@", at);
  return out.substr(start == std::string::npos ? 0 : start + 1,
                    end == std::string::npos ? std::string::npos : end - start);
}

TEST(ExplainCommand, TheStoredJobsBlocksNameTheFieldsBehindThem) {
  const CommandRun run =
      Shell(kKvrend + " explain --job " + SourcePath("/examples/job-stored.json") + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  // The storage block: proof and hold (jobStorageMode 1), the names from the record, the
  // retention option installed.
  const std::string storage = BlockOf(run.out, "@PJL SET HOLD=PROOF");
  EXPECT_NE(storage.find("PSINJECT_BEGINSTREAM"), std::string::npos) << storage;
  for (const char* read : {"<- private jobStorageMode = 1", "<- private jobUserName = JDOE",
                           "<- private jobPinRequired = 0", "<- feature JobRetention = Installed"})
    EXPECT_NE(storage.find(read), std::string::npos) << read << "\n" << storage;
  // The header comments of the stored job: the title from jobName.
  const std::string title = BlockOf(run.out, "%%Title:Payroll");
  EXPECT_NE(title.find("PSINJECT_PSADOBE"), std::string::npos) << title;
  EXPECT_NE(title.find("<- private jobName = Payroll"), std::string::npos) << title;
  // A job whose storage mode is off holds nothing, and says so.
  const CommandRun plain = Shell(kKvrend + " explain 2>&1");
  ASSERT_EQ(plain.status, 0) << plain.out;
  const std::string hold = BlockOf(plain.out, "@PJL SET HOLD=OFF");
  EXPECT_NE(hold.find("<- private jobStorageMode = 0"), std::string::npos) << hold;
}

TEST(ExplainCommand, ReadsAreRecordedOnlyWhenAsked) {
  // print and explain write the same stream; print shows no reads.
  const CommandRun annotated = Shell(kKvrend + " print --annotate 2>&1");
  ASSERT_EQ(annotated.status, 0) << annotated.out;
  EXPECT_EQ(annotated.out.find("<- "), std::string::npos);
  const CommandRun usage = Shell(kKvrend + " explain --job 2>&1");
  EXPECT_EQ(usage.status, 2) << usage.out;
  EXPECT_NE(usage.out.find("--job needs a value"), std::string::npos) << usage.out;
}

}  // namespace
