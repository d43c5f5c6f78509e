// The job storage block as the dispatcher writes it at the start of the stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/injection_dispatcher.h"
#include "support/job_fixture.h"

namespace {

// The printer value set in the counter test names this identifier, and the job counter is expected
// under the per-user key built from it.
constexpr const char16_t* kGuid = u"{8D2E4F60-1A3B-4C5D-9E7F-A0B1C2D3E4F5}";
const std::u16string kUserKey = std::u16string(u"Software\\Corvantis\\") + kGuid;

class JobStorageLinesTest : public JobTest {
 protected:
  // Builds the per-job record by hand: zeroed, pointing at the services, with its own copy of the
  // working devmode as privateDM, so every S() change is what the dispatcher reads.
  void SetUp() override {
    JobTest::SetUp();
    std::memset(&record_, 0, sizeof record_);
    record_.driverHelp = &services_;
    std::memcpy(record_.dmCopy, working_.data(), sizeof record_.dmCopy);
    record_.privateDM = record_.dmCopy;
    record_.jobFactsKnown = 1;
    record_.portKind = kv::kFilePort;  // no separator line
    record_.pjlEncoding = 1;           // UTF8
    devobj_.pdevOEM = &record_;
    S().Set<"jobStorageEnabled">(1);
    S().Set<"jobStorageCheck">(2);
    S().Set<"deviceDuplicateNames">(1);  // written once unless a case says otherwise
    S().SetText<"jobUserName">(u"JDOE");
    PreparedName(u"Payroll");
  }
  void TearDown() override {
    // Unhooks record_ so the device object does not keep pointing at a fixture member after the
    // test.
    devobj_.pdevOEM = nullptr;
    JobTest::TearDown();
  }
  kv::devmode::Record S() { return kv::SettingsOf(&record_); }
  // Zeroes pjlJobName first and copies at most 16 UTF-16 units, so a shorter name leaves no tail
  // of an earlier one and a 16-letter name has no terminator.
  void PreparedName(std::u16string_view name) {
    std::memset(record_.pjlJobName, 0, sizeof record_.pjlJobName);
    std::memcpy(record_.pjlJobName, name.data(), std::min<size_t>(name.size(), 16) * 2);
  }
  // Clears the captured stream, runs the begin-stream injection and returns what follows the
  // leading universal exit; without the exit the whole stream comes back and the expectation has
  // already failed.
  std::string Block() {
    services_.stream().clear();
    kv::DispatchInjection(&devobj_, PSINJECT_BEGINSTREAM, &services_);
    // The header opens with the universal exit; the storage block is what follows here.
    const std::string stream = Stream();
    const std::string exit = "\x1B%-12345X";
    EXPECT_EQ(stream.rfind(exit, 0), 0u);
    return stream.rfind(exit, 0) == 0 ? stream.substr(exit.size()) : stream;
  }
  kv::PerJobRecord record_;
};

// The name lines that close most blocks; the user name appears as set and the job name comes from
// the prepared name.
const char kNames[] = "@PJL SET USERNAME=\"JDOE\"\n@PJL SET JOBNAME=\"Payroll\"\n";

TEST_F(JobStorageLinesTest, LinesPerModeAndProductClass) {
  using PC = kv::ProductClass;
  // In these cases a PIN is written as four characters (42 as 0042, -1 as -001), multifunction
  // classes use COMMENT CANPJL lines with the bare PIN and no hold lines, an encrypted private job
  // drops HOLDKEY, mode 0 writes only HOLD=OFF or nothing on VxMfd, and mode 5 writes nothing.
  const struct {
    const char* what;
    uint32_t mode;
    PC product;
    uint32_t pinRequired;
    int32_t pin;
    uint32_t secure, model;
    std::string lines;
  } cases[] = {
      {"private with PIN", 2, PC::Plain, 1, 42, 0, 0,
       std::string("@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"0042\"\n") +
           kNames},
      {"private proof", 2, PC::Plain, 0, -1, 0, 0,
       std::string("@PJL SET HOLD=PROOF\n@PJL SET HOLDTYPE=PRIVATE\n") + kNames},
      {"private encrypted", 2, PC::Plain, 0, -1, 1, 0,
       std::string("@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n") + kNames},
      {"private, unknown PIN", 2, PC::Plain, 1, -1, 0, 0,
       std::string("@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"-001\"\n") +
           kNames},
      {"private on a multifunction device: the comment form", 2, PC::VxMfd, 1, -1, 0, 0,
       std::string("@PJL COMMENT CANPJL SET USERNAME=\"JDOE\"\n"
                   "@PJL COMMENT CANPJL SET DOCNAME=\"Payroll\"\n"
                   "@PJL COMMENT CANPJL SET SECUREPASSWD=-001\n") +
           kNames},
      {"private on the second device class", 2, PC::CnMfd, 1, 1234, 0, 0,
       std::string("@PJL COMMENT CANPJL SET USERNAME=\"JDOE\"\n"
                   "@PJL COMMENT CANPJL SET DOCNAME=\"Payroll\"\n"
                   "@PJL COMMENT CANPJL SET SECUREPASSWD=1234\n") +
           kNames},
      {"private on a multifunction device without PIN", 2, PC::CnMfd, 0, 5, 1, 0, kNames},
      {"proof", 1, PC::Plain, 0, -1, 0, 0, std::string("@PJL SET HOLD=PROOF\n") + kNames},
      {"proof on model 4", 1, PC::VxMfd, 0, -1, 0, 4,
       std::string("@PJL SET HOLDJOB=ON\n") + kNames},
      {"quick copy", 3, PC::Plain, 1, 9, 0, 0,
       std::string("@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PUBLIC\n") + kNames},
      {"stored with PIN", 4, PC::Plain, 1, 7, 0, 0,
       std::string("@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"0007\"\n") +
           kNames},
      {"stored encrypted", 4, PC::CnMfd, 0, 7, 1, 0,
       std::string("@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n") + kNames},
      {"stored", 4, PC::Plain, 0, 7, 0, 0, std::string("@PJL SET HOLD=STORE\n") + kNames},
      {"none", 0, PC::Plain, 0, -1, 0, 0, "@PJL SET HOLD=OFF\n"},
      {"none on a multifunction device", 0, PC::VxMfd, 0, -1, 0, 0, ""},
      {"unknown kind", 5, PC::Plain, 0, -1, 0, 0, ""},
  };
  // One record serves all cases, so each case sets every field the lines depend on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record_.productClass = c.product;
    S().Set<"jobStorageMode">(c.mode);
    S().Set<"jobPinRequired">(c.pinRequired);
    S().Set<"jobPin">(c.pin);
    S().Set<"secureJobMode">(c.secure);
    S().Set<"printerModelCode">(c.model);
    EXPECT_EQ(Block(), c.lines);
  }
}

// The duplicate line follows the block only with device names 1, handling 1 and a Plain device,
// APPEND for append 1 and REPLACE for 0; device names 0 instead writes the whole block twice.
TEST_F(JobStorageLinesTest, DuplicateNamesLineOrTheBlockTwice) {
  S().Set<"jobStorageMode">(3);
  const std::string block = std::string("@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PUBLIC\n") + kNames;
  const struct {
    uint32_t deviceNames, handling, append;
    kv::ProductClass product;
    std::string stream;
  } cases[] = {
      {1, 1, 1, kv::ProductClass::Plain, block + "@PJL SET DUPLICATEJOB = APPEND\n"},
      {1, 1, 0, kv::ProductClass::Plain, block + "@PJL SET DUPLICATEJOB = REPLACE\n"},
      {1, 0, 1, kv::ProductClass::Plain, block},
      {1, 1, 1, kv::ProductClass::VxMfd, block},
      {0, 1, 1, kv::ProductClass::Plain, block + block},
  };
  for (const auto& c : cases) {
    record_.productClass = c.product;
    S().Set<"deviceDuplicateNames">(c.deviceNames);
    S().Set<"duplicateJobHandling">(c.handling);
    S().Set<"duplicateJobAppend">(c.append);
    EXPECT_EQ(Block(), c.stream) << c.deviceNames << c.handling << c.append;
  }
  // Even the plain "no hold" line goes twice.
  S().Set<"jobStorageMode">(0);
  S().Set<"deviceDuplicateNames">(0);
  EXPECT_EQ(Block(), "@PJL SET HOLD=OFF\n@PJL SET HOLD=OFF\n");
}

TEST_F(JobStorageLinesTest, NumberedNamesStayWithinSixteenBytes) {
  S().Set<"jobStorageMode">(1);
  S().Set<"autoJobNumbering">(1);
  S().Set<"deviceDuplicateNames">(0);  // numbered here, so the block comes twice
  const struct {
    std::u16string prepared;
    uint32_t number;
    std::string job;
  } cases[] = {
      {u"Payroll", 7, "Payroll7"},
      {u"ABCDEFGHIJKLMN", 12, "ABCDEFGHIJKLMN12"},
      {u"ABCDEFGHIJKLMNOP", 123, "ABCDEFGHIJKLM123"},
      {u"ABCDEFGHIJKLMNOP", 123456, "ABCDEFGHIJKL1234"},
      // Cut between characters: the number stays whole.
      {u"\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4", 123,
       "\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84"
       "123"},
      {u"", 5, "5"},
  };
  // Name plus jobNumber must fit 16 UTF-8 bytes, so the name is cut and, when it must, the number
  // too: 14 letters and 12 fit whole, 16 letters and 123 keep 13 letters, 123456 keeps 12 letters
  // and digits 1234.
  for (const auto& c : cases) {
    PreparedName(c.prepared);
    S().Set<"jobNumber">(c.number);
    const std::string block =
        "@PJL SET HOLD=PROOF\n@PJL SET USERNAME=\"JDOE\"\n@PJL SET JOBNAME=\"" + c.job + "\"\n";
    EXPECT_EQ(Block(), block + block);
  }
  // Not numbered: a custom name, a device that numbers, or a multifunction device.
  S().Set<"jobNameIsCustom">(1);
  S().SetText<"jobName">(u"Budget");
  const std::string custom =
      "@PJL SET HOLD=PROOF\n@PJL SET USERNAME=\"JDOE\"\n@PJL SET JOBNAME=\"Budget\"\n";
  // A custom job name is used as set, without a number.
  EXPECT_EQ(Block(), custom + custom);
  S().Set<"jobNameIsCustom">(0);
  PreparedName(u"Payroll");
  // CnMfd takes the prepared name unnumbered, and deviceDuplicateNames 1 then brings the block
  // down to one copy.
  record_.productClass = kv::ProductClass::CnMfd;
  const std::string plain = std::string("@PJL SET HOLD=PROOF\n") + kNames;
  EXPECT_EQ(Block(), plain + plain);
  record_.productClass = kv::ProductClass::Plain;
  S().Set<"deviceDuplicateNames">(1);
  EXPECT_EQ(Block(), plain);
}

// Names keep every character but those that could end a quote or the command.
TEST_F(JobStorageLinesTest, NamesAreQuotedSafelyAndCut) {
  S().Set<"jobStorageMode">(1);
  S().Set<"jobNameIsCustom">(1);
  // Each quote, carriage return and line feed turns into one tilde, so J"D, line feed, E becomes
  // J~D~E.
  S().SetText<"jobUserName">(u"J\"D\nE");
  S().SetText<"jobName">(u"\"\r\n");
  EXPECT_EQ(Block(),
            "@PJL SET HOLD=PROOF\n@PJL SET USERNAME=\"J~D~E\"\n@PJL SET JOBNAME=\"~~~\"\n");

  // 50 bytes at most, never half a character.
  S().SetText<"jobUserName">(std::u16string(49, u'A') + u"\u00c4");
  S().SetText<"jobName">(std::u16string(60, u'B'));
  EXPECT_EQ(Block(), "@PJL SET HOLD=PROOF\n@PJL SET USERNAME=\"" + std::string(49, 'A') +
                         "\"\n@PJL SET JOBNAME=\"" + std::string(50, 'B') + "\"\n");
}

// An enabled value other than 1, required memory above what the InstalledMemory feature gives, or
// enabled 0 each suppress the block; the feature stays set between cases, so the last case still
// has 128MB.
TEST_F(JobStorageLinesTest, NothingWhenStorageIsNotPossible) {
  S().Set<"jobStorageMode">(1);
  const struct {
    const char* what;
    uint32_t enabled, required, installed;
    const char* memoryOption;
  } cases[] = {
      {"enabled only as 1", 2, 0, 0, nullptr},
      {"too little memory", 1, 256, 0, "128MB"},
      {"not enabled", 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S().Set<"jobStorageEnabled">(c.enabled);
    S().Set<"requiredMemory">(c.required);
    if (c.memoryOption) Feature("InstalledMemory", c.memoryOption);
    EXPECT_EQ(Block(), "");
  }
  S().Set<"jobStorageEnabled">(1);
  // With enabled 1 and the feature raised to 256MB the block returns.
  Feature("InstalledMemory", "256MB");
  EXPECT_EQ(Block(), std::string("@PJL SET HOLD=PROOF\n") + kNames);
}

TEST_F(JobStorageLinesTest, CounterAdvancedAtPrintTimeOnlyOnEarlyPlatforms) {
  // The printer value names the identifier, and the per-user key built from it holds iJobCount as
  // a wide string.
  sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                 sim::SzBytes(kGuid));
  S().Set<"jobStorageMode">(1);
  S().Set<"autoJobNumbering">(2);  // numbered by the counter, no number in the name here
  S().Set<"pdlType">(3);
  S().Set<"deviceDuplicateNames">(0);
  // On platform 5.0 the counter is advanced and rewritten as five bytes, 99 wrapping to 1 and 41
  // becoming 42; on 10.0 the stored value stays untouched.
  const struct {
    DWORD major, minor;
    const char* stored;
    std::vector<BYTE> after;
  } cases[] = {
      {5, 0, "99", {'1', 0, 0, 0, 0}},
      {5, 0, "41", {'4', '2', 0, 0, 0}},
      {10, 0, "41", {'4', '1', 0, 0}},
  };
  for (const auto& c : cases) {
    // Resets the environment before the platform version of the case is set.
    kv::ResetEnvironmentForTesting();
    sim::machine().SetVersion({c.major, c.minor, 2195, 1});
    const std::string stored = c.stored;
    // A whole wide terminator: the system's registry adds one to a string stored without.
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"iJobCount", REG_SZ,
                                    std::vector<BYTE>{BYTE(stored[0]), BYTE(stored[1]), 0, 0});
    // Only the registry side effect is checked; the stream is ignored.
    Block();
    EXPECT_EQ(sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kUserKey, u"iJobCount")->data,
              c.after)
        << c.major << " " << c.stored;
  }
}

}  // namespace
