// The spooler's level-2 record of one job, read once and released with the object. Text
// members are read only inside the block the spooler returned.
#pragma once

#include <string_view>

#include "platform/print_jobs.h"
#include "platform/win_types.h"

namespace kv {

class SpoolerJob {
 public:
  SpoolerJob() = default;
  ~SpoolerJob();
  SpoolerJob(const SpoolerJob&) = delete;
  SpoolerJob& operator=(const SpoolerJob&) = delete;

  // False when there is no printer handle or the spooler has no such job.
  bool Read(HANDLE printer, DWORD jobId);
  bool Valid() const { return info_ != nullptr; }

  std::u16string_view PrinterName() const { return Member(info_ ? info_->pPrinterName : nullptr); }
  std::u16string_view MachineName() const { return Member(info_ ? info_->pMachineName : nullptr); }
  std::u16string_view UserName() const { return Member(info_ ? info_->pUserName : nullptr); }
  std::u16string_view Document() const { return Member(info_ ? info_->pDocument : nullptr); }
  std::u16string_view Datatype() const { return Member(info_ ? info_->pDatatype : nullptr); }
  std::u16string_view Parameters() const { return Member(info_ ? info_->pParameters : nullptr); }
  bool HasUserName() const { return info_ && info_->pUserName; }
  // As recorded by the spooler: UTC.
  SYSTEMTIME Submitted() const { return info_ ? info_->Submitted : SYSTEMTIME{}; }

 private:
  std::u16string_view Member(const WCHAR* member) const;

  JOB_INFO_2W* info_ = nullptr;
  DWORD size_ = 0;
};

}  // namespace kv
