/*
 * Builds the PJL job accounting lines. It gathers the user, machine, domain, local submit time, a
 * new GUID and application details from the settings and the spooler job. It then picks the
 * attribute lines by jobAccountingMode. Quoted values are UTF-8, capped at 255 bytes. When the
 * VXPrintPreview feature is present, the GUID is kept as the device job reference. The attributes
 * also go to the notification record before the lines reach the job data.
 */
#include "jobstream/job_accounting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/pjl_line.h"
#include "jobstream/pjl_text.h"
#include "jobstream/spooler_job.h"
#include "jobstream/stream_writers.h"
#include "platform/ansi_text.h"
#include "platform/sockets.h"
#include "platform/text_codec.h"
#include "platform/time.h"
#include "platform/uuid.h"
#include "settings/environment.h"

namespace kv {

namespace {

constexpr uint32_t kModeJobAccounting = 1;
constexpr uint32_t kModeTimestamp = 2;
constexpr uint32_t kModeAccountingTimestamp = 3;
constexpr uint32_t kPdlPcl3 = 4;
constexpr size_t kValueBytes = 255;
constexpr size_t kHostNameChars = 259;
constexpr size_t kJobRefChars = 64;

// A value as it goes between quotes: UTF-8, whatever the job's PJL encoding.
std::string Safe(std::u16string_view text) {
  return PjlQuotedUtf8(text, kValueBytes);
}

// Four decimal parts of 0 to 255, nothing else.
bool IsDottedQuad(std::u16string_view text) {
  int parts = 0, digits = 0, value = 0;
  for (char16_t c : text) {
    if (c == u'.') {
      if (digits == 0 || ++parts > 3) return false;
      digits = value = 0;
    } else if (c >= u'0' && c <= u'9') {
      value = value * 10 + (c - u'0');
      if (++digits > 3 || value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

std::string LocalDigits(const SYSTEMTIME& utc) {
  SYSTEMTIME t{};
  // A failed conversion gives empty text, which Gather treats as failure.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &t)) return {};
  char digits[16];
  // The modulo keeps each field to its width, so exactly 14 digits and a terminator fill the
  // buffer.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", t.wYear % 10000, t.wMonth % 100,
                t.wDay % 100, t.wHour % 100, t.wMinute % 100, t.wSecond % 100);
  return digits;
}

std::optional<std::string> NewGuidText() {
  UUID uuid{};
  if (UuidCreate(&uuid) != RPC_S_OK) return std::nullopt;
  unsigned char* text = nullptr;
  if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text) return std::nullopt;
  // The RPC string is copied before it is freed.
  std::string guid(reinterpret_cast<const char*>(text));
  RpcStringFreeA(&text);
  return guid;
}

// Seconds since 1970 of the current UTC time.
long long UnixSeconds() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  long long y = t.wYear, m = t.wMonth;
  // January and February count as months of the previous year, so a leap day falls at the end of
  // the shifted year. For example, month 3 gives doy = day - 1, and month 1 gives 306 + day - 1.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
  const long long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

std::optional<AccountingAttributes> Gather(InjectionContext& ctx, const SpoolerJob& job) {
  const auto& s = ctx.settings;
  const PerJobRecord& r = ctx.record;
  AccountingAttributes a;

  // A configured accounting user wins. Otherwise the spooler job's user name is resolved for PJL
  // and cut to a 255-byte prefix. With neither, the user stays empty.
  const std::u16string accountingUser = s.Text<"accountingUserName">();
  if (!accountingUser.empty()) {
    a.user = Safe(accountingUser);
  } else if (job.HasUserName()) {
    const std::u16string name(job.UserName());
    a.user = ResolvePjlUserName(&r, name.c_str(), ctx.pdevobj->hPrinter).value_or("");
    a.user = std::string(Utf8Prefix(a.user, kValueBytes));
  }

  std::u16string_view machine = job.MachineName();
  // A leading backslash marks a UNC name, and the first two characters are dropped, or fewer when
  // the name is shorter.
  if (!machine.empty() && machine.front() == u'\\')
    machine.remove_prefix(std::min<size_t>(2, machine.size()));
  a.machine = Safe(machine);

  std::u16string domain = s.Text<"accountingDomainName">();
  // Without a configured or environment domain the whole gather fails and no accounting lines are
  // written.
  if (domain.empty()) {
    if (const WCHAR* own = TheEnvironment().GetAccountDomain())
      domain = own;
    else
      return std::nullopt;
  }
  a.domain = Safe(AccountingDomain(domain));

  a.time = LocalDigits(job.Submitted());
  if (a.time->empty()) return std::nullopt;
  a.guid = NewGuidText();
  if (!a.guid) return std::nullopt;
  a.appDescription = Safe(s.Text<"appDescription">());
  const std::u16string appName = s.Text<"appName">();
  // appFile is set only when appName contains a backslash and takes the text after the last one.
  // For example, dir\tool.exe gives tool.exe.
  if (const size_t slash = appName.rfind(u'\\'); slash != std::u16string::npos)
    a.appFile = Safe(std::u16string_view(appName).substr(slash + 1));

  const auto tab = ReadFeature(ctx.pdevobj, u"VXAccountingTabDisplay");
  // With no tab option the account repeats the user. With VXAccountID it is uiText1. Any other
  // option leaves it empty.
  if (!tab || tab->empty())
    a.account = a.user;
  else if (*tab == u"VXAccountID")
    a.account = Safe(s.Text<"uiText1">());
  return a;
}

void AttributeLine(PjlLines& out, int number, const std::string& value) {
  // For example, number 3 with value d gives @PJL SET JOBATTR="JobAcct3=d" and a newline.
  out.Text("@PJL SET JOBATTR=\"JobAcct" + std::to_string(number) + "=").Value(value).Text("\"\n");
}

void TimestampLine(PjlLines& out, const std::string& value) {
  out.Text("@PJL SET TIMESTAMP=\"").Value(value).Text("\"\n");
}

}  // namespace

std::u16string AccountingDomain(std::u16string_view domain) {
  // Only a doubled leading backslash is removed.
  if (domain.substr(0, 2) == u"\\\\") domain.remove_prefix(2);
  std::u16string result(domain);
  // Text that is not a dotted quad is returned without touching the network.
  if (!IsDottedQuad(domain)) return result;
  WSADATA wsa;
  // If Winsock fails to start, the address text is returned unchanged. Once it has started, every
  // path reaches WSACleanup.
  if (WSAStartup(MakeWord(2, 2), &wsa) != 0) return result;
  const ULONG address = inet_addr(platform::ToAnsi(domain).c_str());
  const hostent* host =
      address == INADDR_NONE
          ? nullptr
          : gethostbyaddr(reinterpret_cast<const char*>(&address), sizeof address, AF_INET);
  if (host && host->h_name) {
    // At most 259 characters of the host name are taken, and an empty name keeps the address text.
    const size_t n = strnlen(host->h_name, kHostNameChars);
    if (n > 0) result = platform::FromAnsi(std::string_view(host->h_name, n));
  }
  WSACleanup();
  return result;
}

void WriteJobAccountingLines(InjectionContext& ctx) {
  PerJobRecord& r = ctx.record;
  if (!ctx.settings.bytes()) return;
  SpoolerJob job;
  // Nothing is written when the spooler job cannot be read or gathering fails.
  if (!job.Read(ctx.pdevobj->hPrinter, r.jobId)) return;
  const auto gathered = Gather(ctx, job);
  if (!gathered) return;
  const AccountingAttributes& a = *gathered;

  // The reference is cleared for each job and filled with at most 63 GUID characters plus a
  // terminator.
  r.deviceJobRef[0] = 0;
  if (ReadFeature(ctx.pdevobj, u"VXPrintPreview")) {
    const std::u16string guid = platform::FromAnsi(*a.guid).substr(0, kJobRefChars - 1);
    guid.copy(r.deviceJobRef, guid.size());
    r.deviceJobRef[guid.size()] = 0;
  }

  PjlLines out;
  const uint32_t mode = r.jobAccountingMode;
  auto firstFive = [&] {
    AttributeLine(out, 1, a.user);
    AttributeLine(out, 2, *a.machine);
    AttributeLine(out, 3, *a.domain);
    AttributeLine(out, 4, *a.time);
    AttributeLine(out, 5, *a.guid);
  };
  // Mode 2 writes only the timestamp and the GUID, and mode 1 only the first five attributes. Mode
  // 3 adds timestamps, a hex Unix-seconds one first for PDL 4. Other modes add attributes 6 to 9,
  // with 7 only when there is an app file and 9 always empty.
  if (mode == kModeTimestamp) {
    TimestampLine(out, *a.time);
    AttributeLine(out, 5, *a.guid);
  } else {
    firstFive();
    if (mode == kModeAccountingTimestamp) {
      if (ctx.settings.Get<"pdlType">() == kPdlPcl3) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", UnixSeconds());
        TimestampLine(out, hex);
      }
      TimestampLine(out, *a.time);
    } else if (mode != kModeJobAccounting) {
      AttributeLine(out, 6, *a.appDescription);
      if (a.appFile) AttributeLine(out, 7, *a.appFile);
      AttributeLine(out, 8, a.account);
      AttributeLine(out, 9, "");
    }
  }
  WriteNotificationRecord(ctx.pdevobj->hPrinter, r.jobId, a);
  Fragment lines;
  out.AppendTo(lines);
  ctx.routes.JobData(lines);
}

}  // namespace kv
