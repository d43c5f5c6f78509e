// The user name and job name under which a printer with job storage files a job, prepared at
// document start, and the job number spliced into a job name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devmode/devmode_record.h"
#include "platform/oem.h"

namespace kv {

struct PerJobRecord;

inline constexpr size_t kStoredNameChars = 16;

// Fills the record's pjlUserName and pjlJobName from the settings and the document name. Only
// with a printer handle and a job id; always succeeds.
void PrepareStoredJobNames(PDEVOBJ pdevobj, PerJobRecord& record, const devmode::Record& settings,
                           const WCHAR* documentName);

// The document name without a known application's prefix, then (when still long) without its
// folders, cut to 16 characters.
std::u16string JobNameFromDocument(std::u16string_view document);

// "dd/mm/yyyy hh:mm"-like name from the job's submission: the date in the locale's short form
// (without the user's own format), parts padded to two digits and joined with "/", then the
// local time. Empty when the job cannot be read.
std::u16string JobNameFromSubmission(HANDLE printer, DWORD jobId);

// The UTF-8 job name with (at most the first four digits of) number appended, the name cut on a
// character boundary so that the result holds at most 16 bytes and ends with the whole number.
std::string AppendJobNumber(std::string_view utf8Name, uint32_t number);

}  // namespace kv
