// Steps A to C of EnablePDEV: manual duplex from the XML helper configuration, the completion of
// the private settings from driver features and the queue, and the record's feature flags.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "decoration/port_facts.h"
#include "frame/per_job_steps.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "settings/manual_duplex_config.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"
#include "settings/xml_config_file.h"

namespace kv {

namespace {

namespace kw = keywords;

// appFlags bit that forces plain processing.
constexpr uint32_t kAppFlagPlainProcessing = 0x20;
// jobFlags bit cleared when the separator-page feature is present but not installed.
constexpr uint32_t kJobFlagSeparator = 0x10;
// PRINTER_INFO_2 attribute bits; either one forces plain processing.
constexpr DWORD kAttributeDirect = 0x2;
constexpr DWORD kAttributeRawOnly = 0x1000;
// Size, in UTF-16 units, of the buffer for the print processor's DLL name, including its
// terminator.
constexpr size_t kProcessorNameUnits = 260;

// Table match into a settings field that is still 0.
template <devmode::FieldName N>
void MatchIntoUnset(EnableJob& job, std::u16string_view feature,
                    std::span<const std::u16string_view> table) {
  // Only a field still 0 is filled, so a value already in the settings wins. The index of the
  // matching keyword is stored, and no match leaves 0.
  if (job.settings.Get<N>() != 0) return;
  if (const auto index = MatchFeatureTable(job.pdevobj, feature, table))
    job.settings.Set<N>(*index);
}

// A missing or empty model name gives nullopt.
std::optional<std::u16string> ModelName(HANDLE printer) {
  const auto bytes = GetModelName(printer);
  if (!bytes) return std::nullopt;
  std::u16string name = TextOfValue(bytes->data(), bytes->size());
  if (name.empty()) return std::nullopt;
  return name;
}

void DecideProcessing(EnableJob& job) {
  const auto& s = job.settings;
  HANDLE printer = job.pdevobj->hPrinter;
  std::vector<BYTE> block;
  std::u16string port, processor, server;
  DWORD attributes = 0;
  // Without a readable PRINTER_INFO_2, the port, processor and server stay empty and attributes
  // stay 0, so the file name becomes ".dll".
  if (ReadPrinterInfo(printer, 2, &block) && block.size() >= sizeof(PRINTER_INFO_2W)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    port = StringIn(block, info->pPortName);
    processor = StringIn(block, info->pPrintProcessor);
    server = StringIn(block, info->pServerName);
    attributes = info->Attributes;
  }
  WCHAR name[kProcessorNameUnits] = {};
  const std::u16string file = processor + u".dll";
  // Copies at most 259 units, so the zeroed buffer keeps its terminator.
  const size_t n = file.size() < kProcessorNameUnits - 1 ? file.size() : kProcessorNameUnits - 1;
  file.copy(name, n);
  const PrintProcessorKind kind =
      CVXCommon::GetPrintProcessorKind(printer, name, kProcessorNameUnits);
  s.Set<"printProcessorKind">(static_cast<uint32_t>(kind));

  const bool plain = platform::FoldCased(port).find(u"FILE:") != std::u16string::npos ||
                     (s.Get<"appFlags">() & kAppFlagPlainProcessing) ||
                     (attributes & (kAttributeDirect | kAttributeRawOnly)) ||
                     kind == kOtherPrintProcessor ||
                     CVXCommon::CountPrintProcessorDatatypes(
                         server.empty() ? nullptr : server.c_str(), processor.c_str()) == 1;
  // processingMode is 1 for plain processing, 2 for WinPrint and 3 otherwise. forcePlainProcessor
  // 1 then overrides both fields.
  s.Set<"processingMode">(plain ? 1u : kind == kWinPrint ? 2u : 3u);
  if (s.Get<"forcePlainProcessor">() == 1) {
    s.Set<"printProcessorKind">(1);
    s.Set<"processingMode">(3);
  }
}

}  // namespace

// Acts only when there is an XML option, the printer is managed and the option name meets the
// Contains rule. The 24 step values go into three rows of eight: index i lands in steps[i / 8][i %
// 8], so 10 lands in steps[1][2]. The reader may change them, and they are written back only when
// the configuration was used.
void ApplyXmlManualDuplex(EnableJob& job) {
  const auto& option = job.xmlFileUsed;
  if (!option) return;
  HANDLE printer = job.pdevobj->hPrinter;
  if (!job.managedPrinter || !NamesXmlFile(*option, XmlNameRule::Contains)) return;

  ManualDuplexSteps steps = {};
  for (size_t i = 0; i < 24; ++i) steps[i / 8][i % 8] = job.settings.Get<"manualDuplexSteps">(i);
  const auto result = ReadManualDuplexFromConfig(printer, true, *option, ModelName(printer), steps);
  if (!result.configUsed) return;
  // A configuration without manual duplex turns off the setting, its dialog and the record's
  // active flag.
  if (result.noManualDuplex) {
    job.settings.Set<"manualDuplex">(0);
    job.settings.Set<"manualDuplexDialog">(0);
    job.record.manualDuplexActive = 0;
  }
  for (size_t i = 0; i < 24; ++i) job.settings.Set<"manualDuplexSteps">(steps[i / 8][i % 8], i);
}

void CompleteSettings(EnableJob& job) {
  const auto& s = job.settings;
  PDEVOBJ dev = job.pdevobj;
  MatchIntoUnset<"printerModelCode">(job, u"VXPrinterCode", kw::kPrinterCodes);
  MatchIntoUnset<"colorCapability">(job, u"VXColorMode", kw::kColorModes);
  MatchIntoUnset<"pdlType">(job, u"VXPDLType", kw::kPdlTypes);
  MatchIntoUnset<"maxResolution">(job, u"VXMaxResolution", kw::kResolutions);

  // jobStorageEnabled is written on every call: a missing JobRetention gives 0.
  const auto retention = ReadFeature(dev, u"JobRetention");
  s.Set<"jobStorageEnabled">(retention && OptionIsAnyOf(*retention, kw::kInstalled) ? 1 : 0);

  if (const auto tt = ReadFeature(dev, u"TTAsBitmapsSetting"))
    s.Set<"trueTypeMode">(platform::EqualsIgnoreCase(*tt, u"TTModeBitmap") ? 1 : 2);

  // A missing separator feature leaves the flags alone; only a present, not-installed option
  // clears them.
  if (const auto separator = ReadFeature(dev, u"VXJobSeparatorPage");
      separator && !OptionIsAnyOf(*separator, kw::kInstalled)) {
    s.Set<"jobFlags">(s.Get<"jobFlags">() & ~kJobFlagSeparator);
    s.Set<"separatorPage">(0);
  }

  DecideProcessing(job);

  const auto manualDuplex = ReadFeature(dev, u"ManualDuplex");
  // Managed printers keep their manual duplex settings, because step A decides those from the XML
  // configuration.
  if (!job.managedPrinter && (!manualDuplex || OptionIsAnyOf(*manualDuplex, kw::kNotInstalled))) {
    s.Set<"manualDuplex">(0);
    s.Set<"manualDuplexDialog">(0);
  }
}

// When VXJobAccounting, VXPJLEncoding or VXPosterPrinting is missing or unmatched, the matching
// field keeps its previous value.
void ReadFeatureFlags(EnableJob& job) {
  PerJobRecord& r = job.record;
  PDEVOBJ dev = job.pdevobj;
  r.textAsBlack = FeatureIs(dev, u"TextAsBlack", u"TRUE");
  if (const auto i = MatchFeatureTable(dev, u"VXJobAccounting", kw::kJobAccounting))
    r.jobAccountingMode = *i;
  if (const auto i = MatchFeatureTable(dev, u"VXPJLEncoding", kw::kPjlEncodings))
    r.pjlEncoding = *i;
  r.wmIntegerPatternSpace = FeatureExists(dev, u"VXWMIntegerPatternSpace");

  if (r.driverHelp) {
    // -1 marks that the helper returned no format, so ttDownloadFormat keeps its previous value.
    int32_t format = -1;
    DWORD needed = 0, returned = 0;
    r.driverHelp->DrvGetDriverSetting(dev, reinterpret_cast<PCSTR>(CORE_SETTING_TTDOWNLOAD_FORMAT),
                                      &format, sizeof format, &needed, &returned);
    if (format != -1) r.ttDownloadFormat = format;
  }

  if (const auto poster = ReadFeature(dev, u"VXPosterPrinting")) {
    if (platform::EqualsIgnoreCase(*poster, u"TRUE")) {
      r.posterPrinting = 1;
      if (const auto i = MatchFeatureTable(dev, u"VXPosterPrintingOption", kw::kPosterOptions))
        r.posterOption = *i;
    } else {
      r.posterPrinting = 0;
    }
  }
}

}  // namespace kv
