// The stored-job record the job-event module asks for with private escape 3900: the user and
// job name a stored job is filed under, its flags and the job counter, followed by the
// manual-duplex dialog block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

// Byte offsets of the record; names are 16 characters and a terminator.
namespace stored_job {
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kJobName = 34;
inline constexpr std::size_t kEncoding = 68;
inline constexpr std::size_t kStoredFlag = 72;
inline constexpr std::size_t kCustomNameFlag = 76;
inline constexpr std::size_t kAppendFlag = 80;
inline constexpr std::size_t kDeviceDuplicateFlag = 84;
inline constexpr std::size_t kCustomUserFlag = 88;
inline constexpr std::size_t kAutoNumbering = 92;
inline constexpr std::size_t kCounter = 96;
inline constexpr std::size_t kDialogBlock = 104;
inline constexpr std::size_t kNameChars = 17;
inline constexpr std::size_t kDialogBlockBytes = 1592;
inline constexpr std::size_t kRecordBytes = kDialogBlock + kDialogBlockBytes;
static_assert(kRecordBytes == 1696);
}  // namespace stored_job

// Fills the record for the job. Answers 0 and writes nothing unless out holds the whole record
// and the escape's input (whose first 32-bit value is the spooler job id) is there; 1
// otherwise. The first record of a document carries the stored job; later ones report none.
ULONG FillStoredJobRecord(PDEVOBJ pdevobj, PerJobRecord& record, const BYTE* in, ULONG inSize,
                          BYTE* out, ULONG outSize);

}  // namespace kv
