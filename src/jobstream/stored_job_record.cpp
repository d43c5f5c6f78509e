/*
 * Builds the stored-job record at fixed byte offsets. The user name is sanitised and written back
 * to the settings before anything else reads it. The queue's job storage dialog flag, the storage
 * settings and the job counter decide which fields are written. Fields that are not written keep
 * the bytes the caller's buffer held, except the stored flag, which is always set. The per-job
 * jobStorageState lets only the first record of a document carry the stored job.
 */
#include "jobstream/stored_job_record.h"

#include <cstring>
#include <optional>
#include <string>

#include "diagnostics/allocator.h"
#include "jobstream/job_counter.h"
#include "jobstream/manual_duplex_dialog.h"
#include "jobstream/pjl_text.h"
#include "platform/last_error.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// Names take 16 characters; the 17th slot holds the terminator.
constexpr std::size_t kNameLimit = stored_job::kNameChars - 1;
constexpr ULONG kJobIdBytes = 4;

void PutU32(BYTE* out, std::size_t offset, uint32_t value) {
  std::memcpy(out + offset, &value, sizeof value);
}

// All 34 bytes are written, zero-padded, so a shorter name is terminated and clears what the slot
// held before.
void PutName(BYTE* out, std::size_t offset, std::u16string_view text) {
  WCHAR name[stored_job::kNameChars] = {};
  const std::size_t n = text.size() < kNameLimit ? text.size() : kNameLimit;
  std::memcpy(name, text.data(), n * sizeof(WCHAR));
  std::memcpy(out + offset, name, sizeof name);
}

// ShowJobStorageDlg of the user's key of the queue: present and its first byte, or nothing.
std::optional<BYTE> JobStorageDialogSetting(HANDLE printer) {
  BYTE* bytes = nullptr;
  DWORD size = 0;
  // A missing flag counts as the dialog being off; the block is released once its first byte is
  // read.
  if (!CVXCommon::GetJobStorageDialogFlag(printer, &bytes, &size, nullptr)) return std::nullopt;
  const BYTE first = bytes[0];
  void* block = bytes;
  Release(&block, AllocKind::Record);
  return first;
}

}  // namespace

ULONG FillStoredJobRecord(PDEVOBJ pdevobj, PerJobRecord& r, const BYTE* in, ULONG inSize, BYTE* out,
                          ULONG outSize) {
  // Short buffers return 0 without setting the last error; missing settings set
  // ERROR_INVALID_DATA.
  if (!out || outSize < stored_job::kRecordBytes || !in || inSize < kJobIdBytes) return 0;
  const devmode::Record s = SettingsOf(&r);
  if (!pdevobj || !s.bytes()) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  HANDLE printer = pdevobj->hPrinter;

  const std::u16string_view encoding = PjlEncodingName(r.pjlEncoding);
  std::u16string user = s.Text<"jobUserName">();
  SanitizePjlText(user, encoding);
  if (user.empty()) user = u"UNTITLED";
  // Writing the sanitised name back means the name field below and later readers see the same
  // text.
  s.SetText<"jobUserName">(user);

  const std::optional<BYTE> dialog = JobStorageDialogSetting(printer);
  const bool dialogOn = dialog && *dialog != 0;
  bool storedJob = false;
  if (dialogOn && s.Get<"jobStorageEnabled">() == 0) {
    // Nothing stored: the counter and names stay as they are.
  } else {
    // The printer flag turns storage off only when the dialog is on.
    if (dialogOn && PrinterFlagSet(printer, u"QuilDisableJobRetention"))
      s.Set<"jobStorageEnabled">(0);
    const bool enabled = s.Get<"jobStorageEnabled">() != 0;
    const bool mode = s.Get<"jobStorageMode">() != 0;
    if (enabled && mode && s.Get<"autoJobNumbering">() != 0 && s.Get<"jobNameIsCustom">() == 0) {
      const std::optional<int> counter = ReadJobCounter(printer);
      // Without the counter the job keeps the number it has.
      const int64_t n = counter ? *counter : int64_t{s.Get<"jobNumber">()};
      PutU32(out, stored_job::kAutoNumbering, s.Get<"autoJobNumbering">());
      PutU32(out, stored_job::kCounter, static_cast<uint32_t>(n));
      // The counter advances only when the device does not handle duplicate names itself.
      if (counter && s.Get<"deviceDuplicateNames">() == 0)
        WriteJobCounter(printer, NextJobCounter(*counter));
    }
    // Moving jobStorageState from 0 to 1 is what makes later records of the document report no
    // stored job.
    if (enabled && mode && r.jobStorageState == 0 && dialogOn) {
      r.jobStorageState = 1;
      storedJob = true;
      PutU32(out, stored_job::kCustomNameFlag, s.Get<"jobNameIsCustom">());
      PutU32(out, stored_job::kCustomUserFlag, s.Get<"jobUserNameIsCustom">());
      PutName(out, stored_job::kUserName, s.Text<"jobUserName">());
      // The job name as typed: the record is data for the job-event module, not PJL.
      PutName(out, stored_job::kJobName, s.Text<"jobName">());
      PutU32(out, stored_job::kEncoding, r.pjlEncoding);
      if (s.Get<"deviceDuplicateNames">() != 0) {
        PutU32(out, stored_job::kDeviceDuplicateFlag, 1);
        // The append flag is 1 only when duplicateJobAppend is exactly 1.
        PutU32(out, stored_job::kAppendFlag, s.Get<"duplicateJobAppend">() == 1 ? 1 : 0);
      }
    }
  }
  PutU32(out, stored_job::kStoredFlag, storedJob ? 1 : 0);
  FillStoredJobDialogData(out, stored_job::kRecordBytes, r, s, printer, in, inSize);
  return 1;
}

}  // namespace kv
