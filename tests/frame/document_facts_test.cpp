/*
 * Tests the functions that gather per-document facts into the per-job record: the document name,
 * job id, spool data type, the PJL user and job names, the PIN taken from the job's parameters,
 * and the per-user job counter. SpoolJob puts job kJob on the simulated "Office" queue with a
 * fixed UTC submission time. Start enables a record, attaches it to the device object and runs
 * RecordDocumentFacts once, so later calls in the same test update that record. Functions that
 * take a printer handle are also called directly with unknown jobs and null handles.
 */
#include "frame/document_facts.h"

#include <gtest/gtest.h>

#include "frame/per_job_record.h"
#include "jobstream/job_counter.h"
#include "jobstream/job_parameters.h"
#include "jobstream/stored_job_names.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "support/backend_choice.h"
#include "support/job_fixture.h"

namespace {

constexpr DWORD kJob = 17;
constexpr const char16_t* kUserKey = u"Software\\Corvantis\\{user-key}";

// Fields not given, such as milliseconds and weekday, stay zero.
SYSTEMTIME Utc(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
  return t;
}

class DocumentFactsTest : public JobTest {
 protected:
  sim::JobConfig& SpoolJob(std::u16string parameters = {}) {
    // operator[] creates the job on first use; later calls overwrite the same job's fields.
    sim::JobConfig& job = sim::machine().Spooler().jobs[u"Office"][kJob];
    job.machineName = u"\\\\PC042";
    job.userName = u"jane";
    job.document = u"Report";
    job.datatype = u"NT EMF 1.008";
    job.parameters = std::move(parameters);
    job.submitted = Utc(2025, 1, 3, 4, 5, 6);
    return job;
  }
  // Points the printer's VXRestrictedUserGuid value at the same name kUserKey uses and creates
  // that key under HKEY_CURRENT_USER; until both exist the counter cannot be read.
  void UserKey() {
    sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                   sim::SzBytes(u"{user-key}"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void Counter(std::vector<BYTE> bytes) {
    sim::machine().SetRegistryValue(HKEY_CURRENT_USER, kUserKey, u"iJobCount", REG_SZ, bytes);
  }
  // Returns null when enabling fails, and then nothing is recorded; callers ASSERT on the result.
  kv::PerJobRecord* Start(const char16_t* document) {
    kv::PerJobRecord* r = Enable();
    if (!r) return nullptr;
    devobj_.pdevOEM = r;
    kv::RecordDocumentFacts(&devobj_, document, kJob);
    return r;
  }
};

TEST_F(DocumentFactsTest, DocumentStartKeepsNameIdAndDatatype) {
  // Lower-case "raw" maps to 2, the same value the RAW printer default gives below, so the match
  // ignores case; SpoolJob's EMF data type maps to 1.
  SpoolJob().datatype = u"raw";
  Working().SetText<"jobUserName">(u"Jane \"J\" Doe-Smith-Jones");
  kv::PerJobRecord* r = Start(std::u16string(300, u'x').c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->jobId, kJob);
  EXPECT_EQ(std::u16string(r->documentName), std::u16string(255, u'x'));
  EXPECT_EQ(r->spoolDatatype, 2u);
  // Cut to 16 characters and made safe for PJL; no job storage, so no job name.
  EXPECT_EQ(std::u16string(r->pjlUserName), u"Jane ~J~ Doe-Smi");
  EXPECT_EQ(std::u16string(r->pjlJobName), u"");
}

TEST_F(DocumentFactsTest, DatatypeFromTheJobOrThePrinterDefault) {
  SpoolJob();
  kv::PerJobRecord* r = Start(u"Doc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->spoolDatatype, 1u);
  // Once known it is kept.
  sim::machine().Spooler().jobs[u"Office"][kJob].datatype = u"RAW";
  kv::RecordDocumentFacts(&devobj_, u"Doc", kJob);
  EXPECT_EQ(r->spoolDatatype, 1u);
  // No such job: the printer's default data type decides.
  r->spoolDatatype = 0;
  kv::RecordDocumentFacts(&devobj_, u"Doc", 99);
  EXPECT_EQ(r->spoolDatatype, 2u);  // the simulated queue's default is RAW
}

TEST_F(DocumentFactsTest, EmptyUserNameBecomesUntitled) {
  SpoolJob();
  // A name made only of escape characters is empty once made safe for PJL, so the fallback name is
  // used.
  Working().SetText<"jobUserName">(u"\x1B\x1B");
  kv::PerJobRecord* r = Start(u"Doc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::u16string(r->pjlUserName), u"UNTITLED");
}

TEST_F(DocumentFactsTest, StoredJobNameFromTheDocument) {
  struct Case {
    std::u16string document;
    uint32_t encoding;
    std::u16string name;
  } cases[] = {
      {u"Microsoft Word - Quarterly Report.docx", 1, u"Quarterly Report"},
      {u"MICROSOFT OUTLOOK - Inbox mail", 1, u"Inbox mail"},
      {u"Word Pro - a.lwp", 1, u"Word Pro - a.lwp"},  // too short to lose its prefix
      {u"C:\\Users\\jane\\Documents\\budget.xls", 2, u"budget.xls"},
      {u"http://host/a/b/c/page.htm", 2, u"page.htm"},
      {u"Caf\u00E9 \"menu\"", 2, u"Caf~ ~menu~"},
      {u"Report/2024", 1, u"Report~2024"},
      {u"\x1B\x1B", 2, u"01/03/2025 04:05"},
      {u"", 2, u"01/03/2025 04:05"},
  };
  // Each case starts from an empty queue and a new record. Storage mode 2 is needed for any job
  // name to be made, and the encoding is set only after Start, so the explicit second
  // RecordDocumentFacts call computes the name with that encoding.
  for (const auto& c : cases) {
    sim::machine().Spooler().jobs[u"Office"].clear();
    SpoolJob();
    Working().Set<"jobStorageMode">(2);
    kv::PerJobRecord* r = Start(c.document.c_str());
    ASSERT_NE(r, nullptr);
    // Encoding 2 turns the non-ASCII character and the quotes into '~'. Empty and escape-only
    // names fall back to the submission time, 2025-01-03 04:05 UTC, in month/day/year order.
    r->pjlEncoding = c.encoding;
    kv::RecordDocumentFacts(&devobj_, c.document.c_str(), kJob);
    EXPECT_EQ(std::u16string(r->pjlJobName), c.name) << platform::Utf8(c.document);
    // Disabled and detached so the next case's Start begins with no record attached.
    kv::DisablePerJobRecord(&devobj_);
    devobj_.pdevOEM = nullptr;
  }
}

TEST_F(DocumentFactsTest, CustomJobNameIsLeftToTheSettings) {
  SpoolJob();
  Working().Set<"jobStorageMode">(2);
  Working().Set<"jobNameIsCustom">(1);
  kv::PerJobRecord* r = Start(u"Document");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::u16string(r->pjlJobName), u"");
}

TEST_F(DocumentFactsTest, DateNameFollowsTheLocaleAndLocalTime) {
  // The machine's own locale and time zone is what this test sets up.
  const SimulatedFacility localeKept(sim::Facility::Locale);
  const SimulatedFacility timeKept(sim::Facility::Time);
  struct Case {
    LCID locale;
    LONG bias;
    const char16_t* name;
  } cases[] = {
      {0x0409, 0, u"01/03/2025 04:05"},   {0x0407, 0, u"03/01/2025 04:05"},
      {0x0411, 0, u"2025/01/03 04:05"},   {0x0409, -60, u"01/03/2025 05:05"},
      {0x0409, 300, u"01/02/2025 23:05"},  // the local day, not the UTC day
  };
  for (const auto& c : cases) {
    sim::machine().Locale().userLocale = c.locale;
    // The bias is in minutes with UTC = local + bias, so local = UTC − bias: 300 turns 04:05 on 3
    // January into 23:05 on 2 January, and −60 turns it into 05:05.
    sim::machine().Locale().timeZoneBias = c.bias;
    sim::machine().Locale().shortDateOverride = u"yy~M~d";  // the user's own: ignored
    SpoolJob();
    // Only the date order changes with the locale; the time keeps its 24-hour hour:minute form in
    // every case.
    EXPECT_EQ(kv::JobNameFromSubmission(printer_, kJob), c.name);
  }
  // An unknown job or a null printer handle gives an empty name rather than a time.
  EXPECT_EQ(kv::JobNameFromSubmission(printer_, 99), u"");
  EXPECT_EQ(kv::JobNameFromSubmission(nullptr, kJob), u"");
}

TEST_F(DocumentFactsTest, PinFromTheJobParameters) {
  struct Case {
    const char16_t* parameters;
    int32_t pin;
  } cases[] = {
      {u"/p=0042", 42},
      {u"x /j=key/p=7 /p=8", 7},
      {u"/p= 12", 12},
      {u"/p=", -1},
      {u"/p=abc", -1},
      {u"/P=12", -1},
      {u"/p=2147483647", INT32_MAX},
      {u"/p=2147483648", -1},
      {u"/p=99999999999999999999", -1},
      {u"", -1},
  };
  // Only the first "/p=" counts and leading spaces are skipped. The marker is case-sensitive,
  // leading zeros are accepted, and empty, non-digit or above-INT32_MAX values give −1.
  for (const auto& c : cases)
    EXPECT_EQ(kv::PinFromParameters(c.parameters), c.pin) << platform::Utf8(c.parameters);
  SpoolJob(u"/p=1234");
  EXPECT_EQ(kv::PinFromJob(printer_, kJob), 1234);
  EXPECT_EQ(kv::PinFromJob(printer_, 99), -1);
  EXPECT_EQ(kv::PinFromJob(nullptr, kJob), -1);
  // Returns the text after the secure-key marker, or a value that tests false when the marker is
  // absent.
  EXPECT_EQ(kv::TextAfterMarker(u"a/j=KEY", kv::kSecureKeyMarker), u"KEY");
  EXPECT_FALSE(kv::TextAfterMarker(u"a/j", kv::kSecureKeyMarker));
}

TEST_F(DocumentFactsTest, PageStartTakesAMissingPin) {
  SpoolJob(u"/p=0042");
  Working().Set<"jobPinRequired">(1);
  Working().Set<"jobPin">(-1);
  kv::PerJobRecord* r = Start(u"Doc");
  ASSERT_NE(r, nullptr);
  // The PIN is required and the stored one is −1, so the page start reads "/p=0042" from the
  // spooled job and stores 42.
  kv::RecordPageFacts(&devobj_);
  EXPECT_EQ(kv::SettingsOf(r).Get<"jobPin">(), 42);
  // A PIN already known stays.
  sim::machine().Spooler().jobs[u"Office"][kJob].parameters = u"/p=7";
  kv::RecordPageFacts(&devobj_);
  EXPECT_EQ(kv::SettingsOf(r).Get<"jobPin">(), 42);
  // Without a printer handle the PIN stays unknown.
  kv::SettingsOf(r).Set<"jobPin">(-5);
  devobj_.hPrinter = nullptr;
  kv::RecordPageFacts(&devobj_);
  EXPECT_EQ(kv::SettingsOf(r).Get<"jobPin">(), -1);
  devobj_.hPrinter = printer_;
}

TEST_F(DocumentFactsTest, PinIsNotAskedWhenNotRequired) {
  SpoolJob(u"/p=0042");
  Working().Set<"jobPinRequired">(0);
  kv::PerJobRecord* r = Start(u"Doc");
  ASSERT_NE(r, nullptr);
  kv::RecordPageFacts(&devobj_);
  EXPECT_EQ(kv::SettingsOf(r).Get<"jobPin">(), -1);
  // A null device object must be tolerated: the test only needs this call to return.
  kv::RecordPageFacts(nullptr);
}

TEST_F(DocumentFactsTest, JobCounter) {
  EXPECT_FALSE(kv::ReadJobCounter(printer_));  // no user key
  UserKey();
  EXPECT_FALSE(kv::ReadJobCounter(printer_));  // no value
  struct Case {
    std::vector<BYTE> bytes;
    std::optional<int> value;
    int next;
  } cases[] = {
      {{'1', '2', 0, 0, 0}, 12, 13},
      {{'9', '8', 0}, 98, 99},
      {{'9', '9', 0, 0, 0}, 99, 1},
      {{'1', '2'}, 12, 13},    // no terminator: read within the value's length
      {{'1', 0, 0, 0}, 1, 2},  // the wide form the settings write
      {{'7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7'}, std::nullopt, 1},
      {{'x'}, std::nullopt, 1},
      {{}, std::nullopt, 1},
  };
  // The digits are read up to the first zero byte or the value's end. 98 gives next 99, 99 wraps
  // to 1, and an unreadable value reaches NextJobCounter as −1 through value_or and gives 1.
  for (const auto& c : cases) {
    Counter(c.bytes);
    const auto value = kv::ReadJobCounter(printer_);
    if (c.value) {
      EXPECT_EQ(value, c.value);
    } else if (value) {
      EXPECT_GT(*value, 98);  // a huge count only has to stay out of range
    }
    EXPECT_EQ(kv::NextJobCounter(value.value_or(-1)), c.next);
  }
  EXPECT_EQ(kv::NextJobCounter(-1), 1);
  ASSERT_TRUE(kv::WriteJobCounter(printer_, 7));
  const auto stored = sim::machine().RegistryValueAt(HKEY_CURRENT_USER, kUserKey, u"iJobCount");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, REG_SZ);
  // Written as narrow digits padded with zero bytes: "7" plus four zeros, which reads back as 7.
  EXPECT_EQ(stored->data, (std::vector<BYTE>{'7', 0, 0, 0, 0}));
  EXPECT_EQ(kv::ReadJobCounter(printer_), 7);
  // 100 is above 99, the largest count the counter reaches before wrapping, so the write is
  // refused.
  EXPECT_FALSE(kv::WriteJobCounter(printer_, 100));
}

// The result is held to 16 bytes, and the number to its first four digits. With 42, 16 letters
// become 14 + 2, and with 123456, 12 letters + "1234". The UTF-8 case is 15 bytes and needs one
// byte cut, but the last character is two bytes wide.
TEST(StoredJobNames, JobNumberSplicedOnACharacterBoundary) {
  EXPECT_EQ(kv::AppendJobNumber("Report", 7), "Report7");
  EXPECT_EQ(kv::AppendJobNumber("ABCDEFGHIJKLMNO", 7), "ABCDEFGHIJKLMNO7");
  EXPECT_EQ(kv::AppendJobNumber("ABCDEFGHIJKLMNOP", 42), "ABCDEFGHIJKLMN42");
  EXPECT_EQ(kv::AppendJobNumber("ABCDEFGHIJKLMNOP", 123456), "ABCDEFGHIJKL1234");
  // "é" is two bytes: it is dropped whole rather than split.
  EXPECT_EQ(kv::AppendJobNumber("ABCDEFGHIJKLM\xC3\xA9", 42), "ABCDEFGHIJKLM42");
  EXPECT_EQ(kv::AppendJobNumber("", 0), "0");
}

}  // namespace
