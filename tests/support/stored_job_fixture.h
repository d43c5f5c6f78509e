// A job whose per-job record is ready for the stored-job record (escape 3900): the record's
// settings are the default working form, the printer names the user's policy key, and the
// output buffer is the record's size filled with 0xAB.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "frame/per_job_record.h"
#include "jobstream/stored_job_record.h"
#include "support/job_fixture.h"

inline constexpr const char16_t* kStoredJobGuid = u"{3E9A1F50-6C2B-4D87-B0A4-91F2C3D4E5A6}";
// The user's policy key, below HKEY_CURRENT_USER, where the job counter lives.
inline const std::u16string kStoredJobUserKey =
    std::u16string(u"Software\\Corvantis\\") + kStoredJobGuid;

inline std::vector<BYTE> Narrow(const char* text, size_t size) {
  return std::vector<BYTE>(text, text + size);
}

class StoredJobFixture : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    std::memset(&record_, 0, sizeof record_);
    record_.driverHelp = &services_;
    std::memcpy(record_.dmCopy, working_.data(), sizeof record_.dmCopy);
    record_.privateDM = record_.dmCopy;
    record_.pjlEncoding = 1;
    devobj_.pdevOEM = &record_;
    sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                   sim::SzBytes(kStoredJobGuid));
    out_.assign(kv::stored_job::kRecordBytes, 0xAB);
  }
  void TearDown() override {
    devobj_.pdevOEM = nullptr;
    JobTest::TearDown();
  }
  kv::devmode::Record S() { return kv::SettingsOf(&record_); }
  ULONG Fill() {
    return kv::FillStoredJobRecord(&devobj_, record_, input_, sizeof input_, out_.data(),
                                   static_cast<ULONG>(out_.size()));
  }
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, out_.data() + offset, 4);
    return v;
  }

  kv::PerJobRecord record_;
  BYTE input_[4] = {57, 0, 0, 0};  // the spooler job id
  std::vector<BYTE> out_;
};
