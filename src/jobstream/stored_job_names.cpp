/*
 * Derives the 16-character names a stored job is filed under. PrepareStoredJobNames fills the
 * record's user name from the settings and, in storage mode without a typed job name, the job name
 * from the document name, falling back to the submission's local date and time.
 * JobNameFromDocument drops a known application prefix and folders. AppendJobNumber joins a job
 * number to a UTF-8 name within 16 bytes.
 */
#include "jobstream/stored_job_names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/pjl_text.h"
#include "jobstream/spooler_job.h"
#include "platform/time.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

// Application prefixes that say nothing about the document.
constexpr std::array<std::u16string_view, 10> kApplicationPrefixes = {
    u"Microsoft Word - ",    u"Microsoft PowerPoint - ",
    u"Microsoft Outlook - ", u"Harvard Graphics - ",
    u"Word Pro - ",          u"1-2-3 - ",
    u"Lotus Organizer - ",   u"Freelance Graphics - ",
    u"iGrafx Designer 1 - ", u"iGrafx Image ",
};
constexpr size_t kPrefixMinLength = 18;  // only names longer than 17 characters lose one
constexpr size_t kPathMinLength = 18;
constexpr std::u16string_view kUntitled = u"UNTITLED";

// The field has 17 slots: at most 16 characters are copied and the terminator always follows.
void StoreName(WCHAR (&field)[kStoredNameChars + 1], std::u16string_view text) {
  const size_t n = std::min(text.size(), kStoredNameChars);
  text.copy(field, n);
  field[n] = 0;
}

bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::u16string JobNameFromDocument(std::u16string_view document) {
  std::u16string_view name = document;
  // A prefix is removed only from names of 18 or more characters: "Microsoft Word - a.doc" (22)
  // becomes "a.doc".
  if (name.size() >= kPrefixMinLength) {
    for (std::u16string_view prefix : kApplicationPrefixes) {
      if (StartsWithIgnoreCase(name, prefix)) {
        name.remove_prefix(prefix.size());
        break;
      }
    }
  }
  // Folders are dropped only while the remaining name is still long: "C:\docs\quarterly.txt" (21)
  // becomes "quarterly.txt".
  if (name.size() >= kPathMinLength) {
    if (const size_t slash = name.rfind(u'/'); slash != std::u16string_view::npos)
      name.remove_prefix(slash + 1);
    // The backslash search runs on what the slash step left, so mixed separators are both removed.
    if (const size_t backslash = name.rfind(u'\\'); backslash != std::u16string_view::npos)
      name.remove_prefix(backslash + 1);
  }
  return std::u16string(name.substr(0, kStoredNameChars));
}

std::u16string JobNameFromSubmission(HANDLE printer, DWORD jobId) {
  SpoolerJob job;
  if (!job.Read(printer, jobId)) return {};
  // Date and time both of the local submission time: a date of the UTC day beside a local
  // hour would name the wrong day around midnight.
  const SYSTEMTIME utc = job.Submitted();
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
  WCHAR date[64] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE, &local, nullptr,
                     date, 64) == 0)
    return {};
  std::u16string joined;
  std::u16string_view rest(date);
  while (true) {
    // Any of '/', '-' or '.' ends a part; a one-digit part such as "5" becomes "05", and parts are
    // joined with '/'.
    const size_t end = rest.find_first_of(u"/-.");
    std::u16string part(rest.substr(0, end));
    if (part.size() < 2) part.insert(part.begin(), 2 - part.size(), u'0');
    if (!joined.empty()) joined += u'/';
    joined += part;
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  char time[16];
  // Reducing each field modulo 100 keeps both at two digits, so the text fits its buffer.
  std::snprintf(time, sizeof time, " %02d:%02d", local.wHour % 100, local.wMinute % 100);
  for (const char* c = time; *c; ++c) joined += static_cast<char16_t>(*c);
  return joined.substr(0, kStoredNameChars);
}

void PrepareStoredJobNames(PDEVOBJ pdevobj, PerJobRecord& record, const devmode::Record& settings,
                           const WCHAR* documentName) {
  // Without a handle, job id or settings, both name fields keep what they held.
  if (!pdevobj || !pdevobj->hPrinter || record.jobId == 0 || !settings.bytes()) return;
  const std::u16string_view encoding = PjlEncodingName(record.pjlEncoding);

  // A typed job name keeps its user name as typed; the quoted lines replace only what could end
  // a quote.
  std::u16string user = settings.Text<"jobUserName">().substr(0, kStoredNameChars);
  if (settings.Get<"jobNameIsCustom">() == 0) SanitizePjlText(user, encoding);
  // A name that is empty, or was all "~" and so emptied by sanitising, becomes UNTITLED.
  if (user.empty()) user = kUntitled;
  StoreName(record.pjlUserName, user);

  // The job name is filled only in storage mode with no typed name; otherwise pjlJobName is left
  // as it was.
  if (settings.Get<"jobStorageMode">() == 0 || settings.Get<"jobNameIsCustom">() != 0) return;
  std::u16string job = documentName ? JobNameFromDocument(documentName) : std::u16string();
  SanitizePjlText(job, encoding);
  // The submission name is also empty when the job cannot be read, so the field can end up empty.
  if (job.empty()) job = JobNameFromSubmission(pdevobj->hPrinter, record.jobId);
  StoreName(record.pjlJobName, job);
}

std::string AppendJobNumber(std::string_view utf8Name, uint32_t number) {
  // Only the first four digits are kept: 123456 appends "1234".
  std::string digits = std::to_string(number).substr(0, 4);
  constexpr size_t kMaxBytes = kStoredNameChars;
  if (utf8Name.size() + digits.size() <= kMaxBytes) return std::string(utf8Name) + digits;
  // A 14-byte name plus "1234" needs 18 bytes, so the name is cut to at most 12 bytes on a
  // character boundary.
  return std::string(Utf8Prefix(utf8Name, kMaxBytes - digits.size())) + digits;
}

}  // namespace kv
