// The job storage block of the PJL job header.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "jobstream/injection_context.h"
#include "jobstream/job_counter.h"
#include "jobstream/job_storage_fragments.h"
#include "jobstream/pjl_line.h"
#include "jobstream/pjl_text.h"
#include "jobstream/stored_job_names.h"
#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "platform/wide_text.h"
#include "settings/environment.h"

namespace kv {

namespace {

namespace fr = fragments;

// The byte limit passed to PjlQuotedUtf8 for both the user name and the job name.
constexpr std::size_t kNameBytes = 50;
// The PIN text is cut to 9 characters; jobPin 1234567890 prints as "1234567890" and becomes
// "123456789".
constexpr std::size_t kPinChars = 9;
constexpr uint32_t kPdlPostScript = 3;
constexpr uint32_t kModelCode4 = 4;

// The facts are gathered once in WriteJobStorageLines; Applies filters table lines by them and
// AppendLine takes its arguments from them.
struct StorageFacts {
  uint32_t mode;
  bool mfd;
  bool model4;
  bool pin;
  bool secure;
  std::string user;
  std::string job;
  std::string pinText;
};

// The mode must match exactly. As an example, mode 2 on a non-MFD job with a PIN yields HOLD=ON,
// HOLDTYPE=PRIVATE, HOLDKEY, USERNAME and JOBNAME, in table order.
bool Applies(const fr::StorageLine& line, const StorageFacts& f) {
  if (line.mode != f.mode) return false;
  if ((line.device == fr::D::Mfd && !f.mfd) || (line.device == fr::D::NotMfd && f.mfd))
    return false;
  switch (line.when) {
    case fr::W::Always:
      return true;
    case fr::W::Model4:
      return f.model4;
    case fr::W::NotModel4:
      return !f.model4;
    case fr::W::Pin:
      return f.pin;
    case fr::W::PinOrSecure:
      return f.pin || f.secure;
    case fr::W::NeitherPinNorSecure:
      return !f.pin && !f.secure;
  }
  // Reached only for a value outside the enum, which is then never written.
  return false;
}

// User, job and PinQuoted arguments go inside double quotes; PinBare is written without them.
// Every line ends in "\n".
void AppendLine(PjlLines& out, const fr::StorageLine& line, const StorageFacts& f) {
  out.Text(line.text);
  switch (line.arg) {
    case fr::A::None:
      break;
    case fr::A::User:
      out.Text("\"").Value(f.user).Text("\"");
      break;
    case fr::A::Job:
      out.Text("\"").Value(f.job).Text("\"");
      break;
    case fr::A::PinQuoted:
      out.Text("\"").Value(f.pinText).Text("\"");
      break;
    case fr::A::PinBare:
      out.Value(f.pinText);
      break;
  }
  out.Text("\n");
}

// Advances the user's counter for the next job, where the platform leaves numbering to us.
void AdvanceCounterAtPrintTime(InjectionContext& ctx) {
  // Returns early unless storage mode and auto numbering are set, the PDL is PostScript, the name
  // is not custom and the platform version class is at most 1.
  const auto& s = ctx.settings;
  if (!s.Get<"jobStorageMode">() || !s.Get<"autoJobNumbering">() ||
      s.Get<"pdlType">() != kPdlPostScript || s.Get<"jobNameIsCustom">() ||
      TheEnvironment().GetPlatformVersionClass() > 1)
    return;
  const auto counter = ReadJobCounter(ctx.pdevobj->hPrinter);
  // The counter is written back only when it could be read and the device does not number
  // duplicate names itself.
  if (counter && s.Get<"deviceDuplicateNames">() == 0)
    WriteJobCounter(ctx.pdevobj->hPrinter, NextJobCounter(*counter));
}

}  // namespace

void WriteJobStorageLines(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  // With no settings, ERROR_INVALID_DATA is set and nothing is written.
  if (!s.bytes()) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  if (s.Get<"jobStorageEnabled">() != 1) return;

  StorageFacts f;
  f.mode = s.Get<"jobStorageMode">();
  // Both VxMfd and CnMfd count as multifunction devices.
  f.mfd = ctx.productClass == ProductClass::VxMfd || ctx.productClass == ProductClass::CnMfd;
  f.model4 = s.Get<"printerModelCode">() == kModelCode4;
  f.pin = s.Get<"jobPinRequired">() != 0;
  f.secure = s.Get<"secureJobMode">() != 0;

  char pin[16];
  // %04d pads with zeros, so jobPin 7 becomes "0007".
  std::snprintf(pin, sizeof pin, "%04d", static_cast<int>(s.Get<"jobPin">()));
  f.pinText.assign(pin, std::min(std::strlen(pin), kPinChars));

  // The names in UTF-8 as they stand (the prepared job name was made fit for the printer's
  // character set at document start); only what could end a quote is replaced.
  f.user = PjlQuotedUtf8(s.Text<"jobUserName">(), kNameBytes);
  const bool customName = s.Get<"jobNameIsCustom">() != 0;
  std::u16string job;
  if (customName) {
    job = s.Text<"jobName">();
  } else {
    // The prepared name is bounded by its buffer and by kStoredNameChars.
    const WCHAR* prepared = ctx.record.pjlJobName;
    job.assign(prepared, std::min<std::size_t>(
                             platform::BoundedLength(prepared, std::size(ctx.record.pjlJobName)),
                             kStoredNameChars));
  }
  f.job = PjlQuotedUtf8(job, kNameBytes);

  // The counter is advanced before the number is appended; the appended number comes from the
  // jobNumber setting, not from the counter read here.
  AdvanceCounterAtPrintTime(ctx);
  const bool deviceNumbers = s.Get<"deviceDuplicateNames">() != 0;
  // The number is appended only for a nonzero mode, auto numbering exactly 1, no device numbering,
  // a non-MFD device and a non-custom name.
  if (f.mode && s.Get<"autoJobNumbering">() == 1 && !deviceNumbers && !f.mfd && !customName)
    f.job = AppendJobNumber(f.job, s.Get<"jobNumber">());

  PjlLines lines;
  for (const auto& line : fr::kStorageLines)
    if (Applies(line, f)) AppendLine(lines, line, f);
  // The DUPLICATEJOB line is added after the table lines, and only when the device numbers
  // duplicates.
  if (deviceNumbers && s.Get<"duplicateJobHandling">() == 1 && !f.mfd && f.mode != 0)
    lines.Text(s.Get<"duplicateJobAppend">() == 1 ? fr::kDuplicateAppend : fr::kDuplicateReplace);
  // The block is built once, so both sends below carry identical bytes.
  Fragment block;
  lines.AppendTo(block);
  ctx.routes.JobData(block);
  // A device that does not resolve duplicate names gets the block twice.
  if (!deviceNumbers) ctx.routes.JobData(block);
}

}  // namespace kv
