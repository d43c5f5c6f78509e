/*
 * Reads the spooler's level-3 driver record for a printer handle into owned strings, and formats a
 * module's fixed file version as text. ReadDriverInstallation copies the record into a local
 * block, so every string pointer in it is resolved against that block through StringIn. FileNameOf
 * and FileVersionText work on paths alone and need no printer handle.
 */
#include "jobstream/driver_installation.h"

#include <cstdio>

#include "platform/file_version.h"
#include "platform/printer_driver.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

// Upper limit of 1 MiB on a version-info block; a larger reported size gives nothing.
constexpr DWORD kMaxVersionBlock = 1 << 20;

}  // namespace

std::optional<DriverInstallation> ReadDriverInstallation(HANDLE printer) {
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail while reporting the size it needs. If
  // it succeeds, or the size is smaller than the fixed record or larger than kMaxValueBytes, the
  // result is nothing.
  if (!printer || GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed) ||
      needed < sizeof(DRIVER_INFO_3W) || needed > kMaxValueBytes)
    return std::nullopt;
  std::vector<BYTE> block(needed);
  // The second call fills the block; `needed` is passed back in because the size reported above is
  // what the block was allocated with.
  if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return std::nullopt;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  DriverInstallation driver;
  driver.name = StringIn(block, info->pName);
  driver.driverPath = StringIn(block, info->pDriverPath);
  // pDependentFiles is a run of strings, each ending in a null, closed by an empty one. For
  // "a.dll\0b.dll\0\0" the loop adds "a.dll", steps 6 characters, adds "b.dll", then stops at the
  // empty string.
  const WCHAR* item = info->pDependentFiles;
  while (item) {
    const std::u16string_view file = StringIn(block, item);
    if (file.empty()) break;
    driver.dependentFiles.emplace_back(file);
    // Adding one skips the string's terminating null.
    item += file.size() + 1;
  }
  return driver;
}

std::u16string_view FileNameOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  // With no backslash the whole path is the name; for "C:\drv\x.dll" the result is "x.dll".
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> FileVersionText(std::u16string_view path) {
  const std::u16string file(path);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  // A size of 0 means the module has no version resource.
  if (size == 0 || size > kMaxVersionBlock) return std::nullopt;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return std::nullopt;
  void* value = nullptr;
  UINT length = 0;
  // The root query "\\" returns the VS_FIXEDFILEINFO. A missing value, or one shorter than the
  // structure, gives nothing.
  if (!VerQueryValueW(block.data(), u"\\", &value, &length) || !value ||
      length < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xFFFF);
  return std::string(text);
}

}  // namespace kv
