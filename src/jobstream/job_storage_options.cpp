/*
 * Reads the installed hard disk, job retention and memory from the driver's features into the
 * settings, and judges whether the stored-job kinds the settings ask for fit those options.
 * RefreshInstalledOptions writes hardDiskInstalled, jobRetentionInstalled and installedMemory, and
 * may reset jobStorageMode. JobStorageCheckPasses reads those same fields together with the disk
 * or no-disk job-mode tables. The InjectionContext overloads pass along the context's printer
 * handle and settings.
 */
#include "jobstream/job_storage_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "jobstream/injection_context.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

// The refresh scans five mode entries, while the check counts only the first four.
constexpr std::size_t kModeEntries = 5;
constexpr std::size_t kCountedModes = 4;

// NaN gives 0 and out-of-range values saturate: 3e10 gives INT32_MAX, and -2.7 truncates to -2.
int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // truncates toward zero
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The feature's option is INSTALLED or TRUE; nothing when the feature is missing.
std::optional<uint32_t> InstalledFlag(PDEVOBJ pdevobj, std::u16string_view feature) {
  const auto option = ReadFeature(pdevobj, feature);
  if (!option) return std::nullopt;
  return platform::EqualsIgnoreCase(*option, u"INSTALLED") ||
                 platform::EqualsIgnoreCase(*option, u"TRUE")
             ? 1u
             : 0u;
}

// The narrow text of the first of the memory features that is there.
bool MemoryOption(PDEVOBJ pdevobj, std::string* text) {
  // "Memory" is tried first; the first feature that is present wins.
  for (LPCWSTR feature : {u"Memory", u"InstalledMemory"}) {
    char narrow[kFeatureChars];
    if (GetFeatureOption(pdevobj, feature, nullptr, narrow, 0) == kFeaturePresent) {
      *text = narrow;  // terminated within the buffer
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t ParseInstalledMemory(std::string_view option) {
  // Parsed from a terminated copy so the conversions stop at the option's end.
  const std::size_t dash = option.find('-');
  // A range takes the number before the dash through strtod, so "128-256MB" parses "128" and gives
  // 128.
  if (dash != std::string_view::npos) {
    const std::string before(option.substr(0, dash));
    errno = 0;
    return ClampToInt32(std::strtod(before.c_str(), nullptr));
  }
  // An option that starts with a letter has a two-letter prefix; a shorter one has no number.
  if (!option.empty() && IsAsciiLetter(option[0]))
    option.remove_prefix(std::min<size_t>(2, option.size()));
  const std::string text(option);
  // strtol stops at the first non-digit, so "64MB" gives 64. The result is clamped because long
  // may be wider than 32 bits.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void RefreshInstalledOptions(PDEVOBJ pdevobj, const devmode::Record& s) {
  // With no settings there is nothing to write into.
  if (!s.bytes()) return;
  if (const auto disk = InstalledFlag(pdevobj, u"PrinterHardDisk"))
    s.Set<"hardDiskInstalled">(*disk);
  if (const auto retention = InstalledFlag(pdevobj, u"JobRetention"))
    s.Set<"jobRetentionInstalled">(*retention);
  std::string memory;
  if (MemoryOption(pdevobj, &memory))
    s.Set<"installedMemory">(static_cast<uint32_t>(ParseInstalledMemory(memory)));

  // Modes are dropped only when jobStorageCheck is exactly 1.
  if (s.Get<"jobStorageCheck">() != 1) return;
  const bool disk = s.Get<"hardDiskInstalled">() != 0;
  bool anyOff = false;
  // For example, with a disk installed and diskJobModes {1,1,1,1,0}, the zero fifth entry sets
  // anyOff, so a mode of 3 or 4 becomes 0.
  for (std::size_t i = 0; i < kModeEntries; ++i)
    anyOff |= (disk ? s.Get<"diskJobModes">(i) : s.Get<"noDiskJobModes">(i)) == 0;
  const uint32_t mode = s.Get<"jobStorageMode">();
  if (anyOff && (mode == 3 || mode == 4)) s.Set<"jobStorageMode">(0);
}

bool JobStorageCheckPasses(const devmode::Record& s) {
  if (!s.bytes()) return false;
  const uint32_t required = s.Get<"jobRetentionRequired">();
  // Retention passes when none is required or when the installed value equals the required one.
  const bool retentionOk = required == 0 || required == s.Get<"jobRetentionInstalled">();
  // Compared as signed numbers, as the settings interface compares them.
  const bool memoryOk = static_cast<int32_t>(s.Get<"requiredMemory">()) <=
                        static_cast<int32_t>(s.Get<"installedMemory">());
  const uint32_t check = s.Get<"jobStorageCheck">();
  const bool disk = s.Get<"hardDiskInstalled">() != 0;
  // For any check value other than 1, retention and memory must pass, and the check must be 2, or
  // 0 with a disk installed.
  if (check != 1) return retentionOk && memoryOk && ((check == 0 && disk) || check == 2);
  if (!retentionOk || !memoryOk) return false;
  int on = 0;
  for (std::size_t i = 0; i < kCountedModes; ++i)
    on += (disk ? s.Get<"diskJobModes">(i) : s.Get<"noDiskJobModes">(i)) != 0;
  // With modes {1,0,0,0}, on is 1 and entry 0 is set, so the check fails; with {0,1,0,0} entry 0
  // is clear, so it passes.
  if (on >= 2) return true;
  return (disk ? s.Get<"diskJobModes">(0) : s.Get<"noDiskJobModes">(0)) == 0;
}

void RefreshInstalledOptions(InjectionContext& ctx) {
  RefreshInstalledOptions(ctx.pdevobj, ctx.settings);
}

bool JobStorageCheckPasses(InjectionContext& ctx) {
  return JobStorageCheckPasses(ctx.settings);
}

}  // namespace kv
