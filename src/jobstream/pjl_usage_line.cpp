// The PJL usage line: what kind of job, from which application and sender, on which platform
// and port. Its fields are hashes and small hexadecimal numbers.
#include <cctype>
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/driver_installation.h"
#include "jobstream/pjl_fragments.h"
#include "jobstream/pjl_line.h"
#include "jobstream/spooler_job.h"
#include "jobstream/stream_writers.h"
#include "jobstream/usage_hash.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "settings/environment.h"

namespace kv {

namespace {

constexpr size_t kUsageBytes = 120;
constexpr uint32_t kMakerPrintProcessorKind = 1;
constexpr uint32_t kOtherPrintProcessorKind = 3;
constexpr const char16_t* kUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

// The hash of a wide text over as many UTF-8 bytes as it has UTF-16 units.
std::string HashOf(std::u16string_view text) {
  return Hex(UsageHash(platform::Utf8(text), text.size()));
}

// The sending machine's own name: without the leading backslashes, up to the next one.
std::u16string_view MachineOf(std::u16string_view machine) {
  while (!machine.empty() && machine.front() == u'\\') machine.remove_prefix(1);
  return machine.substr(0, machine.find(u'\\'));
}

unsigned Flags(const InjectionContext& ctx) {
  const auto& s = ctx.settings;
  const uint32_t kind = s.Get<"printProcessorKind">();
  const uint32_t booklet = s.Get<"booklet">();
  unsigned f = 0;
  if (kind == kMakerPrintProcessorKind &&
      (s.Get<"scaleToPercent">() != 100 || (booklet == 0 && s.Get<"fitToPaper">() != 0)))
    f |= 0x01;
  if (kind != kOtherPrintProcessorKind && s.Get<"pagesPerSheetIndex">() != 1 && booklet == 0)
    f |= 0x02;
  if (kind == kMakerPrintProcessorKind && ctx.record.posterPrinting == 1) f |= 0x04;
  if (booklet == 0 && !(ctx.publicDM.dmDuplex == 1 && s.Get<"duplex">() == 1)) f |= 0x08;
  if (kind != kOtherPrintProcessorKind && booklet != 0) f |= 0x10;
  return f;
}

std::string PlatformField() {
  switch (TheEnvironment().GetPlatformVersionClass()) {
    case 1:
      return "08";
    case 2:
      return "20";
    case 3:
      return "40";
    default:
      return "";
  }
}

std::string PortField(PortKind kind) {
  if (kind >= 1 && kind <= 5) return "01";
  return kind == kFilePort ? "04" : "02";
}

// Whether the driver has its own uninstall entry.
std::string InstallField(HANDLE printer) {
  const auto driver = ReadDriverInstallation(printer);
  if (!driver) return "00";
  if (driver->name.empty() || driver->name.find(u'\\') != std::u16string::npos) return "01";
  const std::u16string path = std::u16string(kUninstallKey) + driver->name;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return "01";
  RegCloseKey(key);
  return "02";
}

}  // namespace

void WritePjlUsageLine(InjectionContext& ctx, std::u16string_view option) {
  std::u16string kind(option);
  bool userVariant = false;
  if (kind.find(u"LNNAME") != std::u16string::npos) {
    userVariant = true;
    const size_t split = kind.find(u'_');
    if (split != std::u16string::npos) {
      const size_t end = kind.find(u'_', split + 1);
      const std::u16string second =
          kind.substr(split + 1, end == std::u16string::npos ? end : end - split - 1);
      kind = second.empty() ? kind.substr(0, split) : second;
    }
  }
  std::string sender;
  if (userVariant) {
    sender = HashOf(ctx.settings.Text<"jobUserName">());
  } else {
    SpoolerJob job;
    if (job.Read(ctx.pdevobj->hPrinter, ctx.record.jobId))
      sender = HashOf(MachineOf(job.MachineName()));
  }
  std::string app = ctx.settings.Text<"appExeName">();
  for (auto& c : app) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string appHash = Hex(UsageHash(app, app.size()));

  // The kind is the line's only text: cut, rather than the line dropped, when it is too long.
  PjlLines line;
  line.Text(pjl::kUsage)
      .Value(platform::Utf8(kind))
      .Text("," + sender + "," + appHash + "," + Hex(Flags(ctx)) + "," + PlatformField() + "," +
            PortField(ctx.portKind) + "," + InstallField(ctx.pdevobj->hPrinter) + "\r\n");
  TextBuffer<kUsageBytes> out;
  if (line.AppendTo(out)) ctx.routes.Spool(out);
}

}  // namespace kv
