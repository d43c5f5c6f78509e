// The two PJL comment lines that name the driver, the platform and the job's sender, and the
// born-on date of the job.
#include <cstdio>
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/driver_installation.h"
#include "jobstream/pjl_fragments.h"
#include "jobstream/pjl_line.h"
#include "jobstream/pjl_text.h"
#include "jobstream/spooler_job.h"
#include "jobstream/stream_writers.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "platform/time.h"
#include "platform/wide_text.h"
#include "settings/environment.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr const WCHAR* kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr size_t kProductNameChars = 255;
constexpr size_t kCommentDocumentBytes = 75;

std::optional<std::u16string> ProductName() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::u16string name;
  const bool ok = ReadRegistryText(key, u"ProductName", kProductNameChars, &name);
  RegCloseKey(key);
  if (!ok) return std::nullopt;
  return name;
}

struct DriverVersions {
  std::string plugin;
  std::string core;
};

// The plug-in's version comes from the first dependent file named KVREND01.DLL in any case.
// Without it, or without a version for either file, no versions are returned and no comment lines
// are written.
std::optional<DriverVersions> ReadDriverVersions(HANDLE printer) {
  const auto driver = ReadDriverInstallation(printer);
  if (!driver) return std::nullopt;
  std::optional<std::string> plugin;
  for (const auto& file : driver->dependentFiles) {
    if (platform::EqualsIgnoreCase(FileNameOf(file), u"KVREND01.DLL")) {
      plugin = FileVersionText(file);
      break;
    }
  }
  // The core's file is recognised by its name as installed, case included.
  const std::u16string_view coreName = FileNameOf(driver->driverPath);
  if (!plugin || coreName.find(u"PSCRIPT5") == std::u16string_view::npos ||
      coreName.find(u".DLL") == std::u16string_view::npos)
    return std::nullopt;
  const auto core = FileVersionText(driver->driverPath);
  if (!core) return std::nullopt;
  return DriverVersions{*plugin, *core};
}

}  // namespace

void WritePjlCommentLines(InjectionContext& ctx) {
  HANDLE printer = ctx.pdevobj->hPrinter;
  if (!printer) return;
  const PerJobRecord& r = ctx.record;
  const std::u16string_view encoding = PjlEncodingName(r.pjlEncoding);

  const auto product = ProductName();
  const OSVERSIONINFOEXW& version = TheEnvironment().GetPlatformVersion();
  const auto versions = ReadDriverVersions(printer);
  SpoolerJob job;
  // Every source must be present: the product name, a nonzero major platform version, both file
  // versions and the spooler's job record. Otherwise neither line is written.
  if (!product || version.dwMajorVersion == 0 || !versions || !job.Read(printer, r.jobId)) return;

  const std::u16string accountingUser = ctx.settings.Text<"accountingUserName">();
  const std::u16string jobUser(job.UserName());
  // The accounting user name from the settings takes the place of the spooler's user name whenever
  // it is not empty.
  const auto user = ResolvePjlUserName(
      &r, accountingUser.empty() ? jobUser.c_str() : accountingUser.c_str(), printer);
  std::u16string document(job.Document());
  // A document name that needed any replacement for the job's encoding stops both lines, and so
  // does a failed user name.
  if (!user || SanitizePjlText(document, encoding)) return;
  // The document name is cut to 75 UTF-8 bytes without splitting a character.
  const std::string documentUtf8(Utf8Prefix(platform::Utf8(document), kCommentDocumentBytes));
  const SYSTEMTIME submitted = job.Submitted();
  SYSTEMTIME local{};
  // The submission time is turned into local time for the date that ends the second line, written
  // month-day-year without zero padding.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &submitted, &local)) return;

  // Printer and product names in the system's code page, the user and document in UTF-8.
  const std::string ansi = platform::AnsiEncoding();
  PjlLines lines;
  lines.Text("@PJL COMMENT \"")
      .Value(job.PrinterName(), ansi)
      .Text(" (" + versions->plugin + "); ")
      .Value(*product, ansi)
      .Text(" " + std::to_string(version.dwMajorVersion) + "." +
            std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber) +
            "." + std::to_string(version.wProductType) + "; PScript " + versions->core + "\"\n")
      .Text("@PJL COMMENT \"Username: ")
      .Value(*user)
      .Text("; App Filename: ")
      .Value(documentUtf8)
      .Text("; " + std::to_string(local.wMonth) + "-" + std::to_string(local.wDay) + "-" +
            std::to_string(local.wYear) + "\"\n");
  Fragment out;
  // When even the fixed texts do not fit the fragment, AppendTo appends nothing and nothing is
  // sent. Otherwise the longest values are cut first.
  if (lines.AppendTo(out)) ctx.routes.Command(out);
}

void WritePjlBornOnDate(InjectionContext& ctx) {
  SpoolerJob job;
  if (!job.Read(ctx.pdevobj->hPrinter, ctx.record.jobId)) return;
  const SYSTEMTIME t = job.Submitted();  // as recorded: UTC
  char digits[16];
  // Each field is reduced modulo its width, so the result is always 14 digits and fits the 16-byte
  // buffer.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", t.wYear % 10000, t.wMonth % 100,
                t.wDay % 100, t.wHour % 100, t.wMinute % 100, t.wSecond % 100);
  std::string line(pjl::kBornOnDatePrefix);
  // Every digit is written as its ASCII code in hex: '7' becomes "37", so the 14 digits become 28
  // hex characters after the prefix.
  for (const char* d = digits; *d; ++d) {
    line += '3';
    line += *d;
  }
  line += "\"\n";
  ctx.routes.JobData(line);
}

}  // namespace kv
