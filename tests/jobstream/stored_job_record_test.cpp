/*
 * Tests FillStoredJobRecord, which writes a fixed-size stored-job record into a caller buffer from
 * the job settings and the per-user registry key. SetUp primes the registry job counter and the
 * settings that S() exposes. Each successful first fill sets the record's jobStorageState, so the
 * tests reset it whenever the next fill must act as the document's first. Fields are read back at
 * the sj offsets: names as terminated UTF-16 of kNameChars units, and numbers through U32. The
 * counter's registry bytes are compared before and after fills.
 */
#include "jobstream/stored_job_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/per_job_record.h"
#include "support/stored_job_fixture.h"

namespace {

namespace sj = kv::stored_job;

constexpr const char16_t* kGuid = kStoredJobGuid;
const std::u16string& kUserKey = kStoredJobUserKey;

class StoredJobRecordTest : public StoredJobFixture {
 protected:
  void SetUp() override {
    StoredJobFixture::SetUp();
    // The counter is stored as narrow digits padded with NULs, five bytes in all.
    Counter(Narrow("7\0\0\0\0", 5));
    S().Set<"jobStorageEnabled">(1);
    S().Set<"jobStorageMode">(2);
    S().SetText<"jobUserName">(u"JDOE");
    S().SetText<"jobName">(u"Payroll March report 2024");
  }
  void Counter(std::vector<BYTE> bytes) {
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"iJobCount", REG_SZ, bytes);
  }
  std::vector<BYTE> CounterBytes() {
    auto v = sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kUserKey, u"iJobCount");
    return v ? v->data : std::vector<BYTE>{};
  }
  // Copies one name field out of the record. Its last unit must be the terminator, so a longer
  // name is cut to kNameChars - 1 units.
  std::u16string Name(size_t offset) const {
    char16_t name[sj::kNameChars];
    std::memcpy(name, out_.data() + offset, sizeof name);
    EXPECT_EQ(name[sj::kNameChars - 1], 0) << "terminated";
    return std::u16string(name);
  }
};

TEST_F(StoredJobRecordTest, AnswersZeroAndWritesNothingWithoutTheWholeRecord) {
  // The buffer is filled with 0xAB and made four bytes longer than a record, so any write, and any
  // write past kRecordBytes, shows.
  const std::vector<BYTE> untouched(sj::kRecordBytes + 4, 0xAB);
  struct Case {
    const char* what;
    size_t size;
    bool withOutput, withInput;
    ULONG inSize;
  } cases[] = {
      {"one byte short", sj::kRecordBytes - 1, true, true, 4},
      {"no output", sj::kRecordBytes, false, true, 4},
      {"no input", sj::kRecordBytes, true, false, 0},
      {"short input", sj::kRecordBytes, true, true, 3},
  };
  // Each case is refused before anything is written: an output one byte short, no output, no
  // input, or an input under 4 bytes. The answer is 0, and the state stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    out_ = untouched;
    EXPECT_EQ(
        kv::FillStoredJobRecord(&devobj_, record_, c.withInput ? input_ : nullptr, c.inSize,
                                c.withOutput ? out_.data() : nullptr, static_cast<ULONG>(c.size)),
        0u);
    EXPECT_EQ(out_, untouched);
    EXPECT_EQ(record_.jobStorageState, 0u);
  }
  // Exact and larger buffers: only the record's own bytes are written.
  for (size_t size : {sj::kRecordBytes, sj::kRecordBytes + 4}) {
    // The state is reset so each size is filled as a first record. The byte just past the record
    // must keep its 0xAB.
    record_.jobStorageState = 0;
    out_ = untouched;
    EXPECT_EQ(kv::FillStoredJobRecord(&devobj_, record_, input_, 4, out_.data(),
                                      static_cast<ULONG>(size)),
              1u);
    EXPECT_EQ(U32(sj::kStoredFlag), 1u);
    EXPECT_EQ(out_[sj::kRecordBytes], 0xAB);
  }
  // Without the private settings form the fill answers 0 and sets ERROR_INVALID_DATA as the last
  // error.
  record_.privateDM = nullptr;
  SetLastError(kSentinel);
  EXPECT_EQ(Fill(), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(StoredJobRecordTest, FilledFromTheJobFieldByField) {
  S().Set<"jobNameIsCustom">(1);
  S().Set<"jobUserNameIsCustom">(0);
  S().Set<"deviceDuplicateNames">(1);
  S().Set<"duplicateJobAppend">(1);
  S().Set<"autoJobNumbering">(0);
  ASSERT_EQ(Fill(), 1u);
  EXPECT_EQ(Name(sj::kUserName), u"JDOE");
  EXPECT_EQ(Name(sj::kJobName), u"Payroll March re");  // 16 characters
  EXPECT_EQ(U32(sj::kEncoding), 1u);
  EXPECT_EQ(U32(sj::kStoredFlag), 1u);
  EXPECT_EQ(U32(sj::kCustomNameFlag), 1u);
  EXPECT_EQ(U32(sj::kAppendFlag), 1u);
  EXPECT_EQ(U32(sj::kDeviceDuplicateFlag), 1u);
  EXPECT_EQ(U32(sj::kCustomUserFlag), 0u);
  // Numbering is off, so the numbering field keeps the 0xAB fill.
  EXPECT_EQ(U32(sj::kAutoNumbering), 0xABABABABu) << "not numbered: left alone";
  // State 1 marks that the stored job went out with this document, which is why the second fill
  // below writes no stored flag and no user name.
  EXPECT_EQ(record_.jobStorageState, 1u);
  // The user's dialog setting was made on first use.
  const auto shown =
      sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kUserKey, u"ShowJobStorageDlg");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->data, std::vector<BYTE>{1});

  // Later records of the same document carry no stored job.
  out_.assign(sj::kRecordBytes, 0);
  ASSERT_EQ(Fill(), 1u);
  EXPECT_EQ(U32(sj::kStoredFlag), 0u);
  EXPECT_EQ(Name(sj::kUserName), u"");
}

// The user name is made fit for PJL; the job name is the first 16 characters as typed.
TEST_F(StoredJobRecordTest, UserNameIsSanitisedJobNameKeptAndAnEmptyUserIsUntitled) {
  S().SetText<"jobUserName">(u"J\"DOE\x01");
  S().SetText<"jobName">(u"Quarterly \"Budget\" Report 2025");
  ASSERT_EQ(Fill(), 1u);
  EXPECT_EQ(Name(sj::kUserName), u"J~DOE~");
  // Sanitising writes back into the settings, so the stored user name changes too, while the job
  // name keeps its quote.
  EXPECT_EQ(S().Text<"jobUserName">(), u"J~DOE~");
  EXPECT_EQ(Name(sj::kJobName), u"Quarterly \"Budge");
  // Byte for byte: 16 UTF-16LE units and the terminator.
  std::vector<BYTE> expected;
  for (char16_t c : std::u16string_view(u"Quarterly \"Budge"))
    expected.insert(expected.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
  expected.insert(expected.end(), {0, 0});
  // Bytes 34 to 67 are the job-name field: 16 little-endian UTF-16 units plus a zero terminator,
  // 34 bytes.
  EXPECT_EQ(std::vector<BYTE>(out_.begin() + 34, out_.begin() + 68), expected);

  // Reset so the next fill is again a first record, where an empty user name is written as
  // UNTITLED.
  record_.jobStorageState = 0;
  S().SetText<"jobUserName">(u"");
  ASSERT_EQ(Fill(), 1u);
  EXPECT_EQ(Name(sj::kUserName), u"UNTITLED");
}

TEST_F(StoredJobRecordTest, CounterReadAndAdvanced) {
  S().Set<"autoJobNumbering">(1);
  S().Set<"jobNameIsCustom">(0);
  S().Set<"jobNumber">(3);
  struct Case {
    std::vector<BYTE> stored;
    uint32_t duplicates;
    uint32_t read;
    std::vector<BYTE> after;
  } cases[] = {
      {Narrow("42\0\0\0", 5), 0, 42, Narrow("43\0\0\0", 5)},
      {Narrow("99\0\0\0", 5), 0, 99, Narrow("1\0\0\0\0", 5)},
      {Narrow("98", 2), 0, 98, Narrow("99\0\0\0", 5)},
      // No digits: the job keeps its own number and the counter is left alone (an empty
      // `after`: as the registry held it, which on the system's own adds a wide terminator
      // to a string stored without one).
      {Narrow("-3\0", 3), 0, 3, {}},
      {Narrow("x\0", 2), 0, 3, {}},
      // The wide "1" the settings code stores when it makes the key.
      {Narrow("1\0\0\0", 4), 0, 1, Narrow("2\0\0\0\0", 5)},
      // The device numbers duplicates itself: the counter stays.
      {Narrow("42\0\0\0", 5), 1, 42, Narrow("42\0\0\0", 5)},
  };
  // The counter read is copied into the record, then advanced. 42 becomes 43, 99 wraps to 1, and a
  // value stored without padding is rewritten in the padded five-byte form. A counter with no
  // digits leaves the job's own jobNumber, 3. When the device numbers duplicates itself, the
  // counter is copied but not advanced.
  for (const auto& c : cases) {
    Counter(c.stored);
    // Read back after storing, so a case with an empty after compares with what the registry
    // really holds.
    const std::vector<BYTE> before = CounterBytes();
    S().Set<"deviceDuplicateNames">(c.duplicates);
    record_.jobStorageState = 0;
    ASSERT_EQ(Fill(), 1u);
    EXPECT_EQ(U32(sj::kAutoNumbering), 1u);
    EXPECT_EQ(U32(sj::kCounter), c.read);
    EXPECT_EQ(CounterBytes(), c.after.empty() ? before : c.after) << c.read;
  }
}

TEST_F(StoredJobRecordTest, DialogSettingAndRetentionPolicy) {
  S().Set<"autoJobNumbering">(1);
  struct Case {
    const char* what;
    BYTE dialog;
    uint32_t enabled;
    DWORD disableRetention;
    uint32_t storedFlag;
    bool counted;
    uint32_t enabledAfter;
  } cases[] = {
      {"dialog off: numbered, not stored", 0, 1, 0, 0, true, 1},
      {"dialog on, storage off", 1, 0, 0, 0, false, 0},
      {"dialog on, retention disabled", 1, 1, 1, 0, false, 0},
      {"dialog on", 1, 1, 0, 1, true, 1},
  };
  // With the dialog setting at 0, the job is numbered but not stored. With it on, storage disabled
  // in the settings, or retention disabled by the printer value, gives neither the stored flag nor
  // a counter. The retention case also turns jobStorageEnabled off in the settings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Counter(Narrow("5\0\0\0\0", 5));
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"ShowJobStorageDlg", REG_BINARY,
                                    std::vector<BYTE>{c.dialog});
    PrinterDword(u"QuilDisableJobRetention", c.disableRetention);
    S().Set<"jobStorageEnabled">(c.enabled);
    record_.jobStorageState = 0;
    out_.assign(sj::kRecordBytes, 0);
    ASSERT_EQ(Fill(), 1u);
    EXPECT_EQ(U32(sj::kStoredFlag), c.storedFlag);
    EXPECT_EQ(U32(sj::kCounter), c.counted ? 5u : 0u);
    // The counter goes from 5 to 6 only when it was copied into the record.
    EXPECT_EQ(CounterBytes(), c.counted ? Narrow("6\0\0\0\0", 5) : Narrow("5\0\0\0\0", 5));
    EXPECT_EQ(S().Get<"jobStorageEnabled">(), c.enabledAfter);
  }
}

}  // namespace
