/*
 * Holds one spooler job block: Read releases any earlier block before asking again, the destructor
 * releases the last, and Member looks each text up within the block's recorded size.
 */
#include "jobstream/spooler_job.h"

#include "diagnostics/allocator.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

SpoolerJob::~SpoolerJob() {
  void* block = info_;
  if (block) Release(&block, AllocKind::Record);
}

bool SpoolerJob::Read(HANDLE printer, DWORD jobId) {
  if (info_) {
    void* block = info_;
    Release(&block, AllocKind::Record);
    info_ = nullptr;
    size_ = 0;
  }
  // With no printer handle the object stays empty, so every accessor returns an empty view.
  if (!printer) return false;
  return CVXCommon::GetJobInfo(printer, jobId, &info_, &size_) && info_;
}

std::u16string_view SpoolerJob::Member(const WCHAR* member) const {
  if (!info_ || !member) return {};
  return StringIn(reinterpret_cast<const BYTE*>(info_), size_, member);
}

}  // namespace kv
