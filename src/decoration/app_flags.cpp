/*
 * Identifies the running executable and maps its base name to a 32-bit flag set from a fixed
 * table. The constructor runs Identify, which keeps the file name as UTF-8, the base name before
 * the last dot passed through UpperCased, the full path and the file's version description, and
 * then looks the base name up. LookUpAppFlags returns the first matching row's flags; FlagsForName
 * does the same for a name given in the system code page.
 */
#include "decoration/app_flags.h"

#include <cstdio>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/file_version.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/environment.h"
#include "settings/text_case.h"

namespace kv {

namespace {

// A row takes part in lookups only when its rowFlags carry this bit.
constexpr uint32_t kRowInUse = 4;

constexpr AppFlagsRow kTable[] = {
    {u"QUARKXPRESS", -1, -1, 4, 0x00000020},
    {u"PHOTOED", -1, -1, 4, 0x00000020},
    {u"QW", -1, -1, 4, 0x00000020},
    {u"qw", -1, -1, 4, 0x00000020},
    {u"QUARKXPRESS PASSPORT", -1, -1, 4, 0x00000020},
    {u"EXCEL", -1, -1, 4, 0x80008000},
    {u"PHOTOPNT", -1, -1, 4, 0x00001000},
    {u"PHOTOSHP", -1, -1, 4, 0x200B0001},
    {u"PHOTOSHOP", -1, -1, 4, 0x200B0001},
    {u"POWERPNT", -1, -1, 4, 0x80001000},
    {u"ACRORD32", -1, -1, 4, 0x00040200},
    {u"SPLWOW64", -1, -1, 4, 0x00040200},
    {u"ACROBAT", -1, -1, 4, 0x0E020000},
    {u"ACAD", -1, -1, 4, 0x00000100},
    {u"devcaps2", -1, -1, 4, 0x00010000},
    {u"NOTEPAD", 196618, -1, 4, 0x0C000002},
    {u"NOTEPAD", 196619, 65535, 4, 0x0C000002},
    {u"CORELDRW", -1, -1, 4, 0x0C032090},
    {u"SPOOLSV", -1, -1, 4, 0x20004000},
    {u"WINWORD", -1, -1, 4, 0x9C000200},
    {u"MSPUB", -1, -1, 4, 0x80000000},
    {u"MSACCESS", -1, -1, 4, 0x10000200},
    {u"ADOBE_IL", 262144, 0, 4, 0x0C210000},
    {u"ILLUSTRATOR", -1, -1, 4, 0x00040200},
    {u"FREEHAND 8", -1, -1, 4, 0x00010018},
    {u"FREEHAND 9", -1, -1, 4, 0x00010018},
    {u"ILLUSTRA", 262154, 0, 4, 0x0C210021},
    {u"ILLUSTRA", -1, -1, 4, 0x00010021},
    {u"ImageReady", -1, -1, 4, 0x00010000},
    {u"MAPINFOW", -1, -1, 4, 0x00010000},
    {u"VectorWorks Viewer", -1, -1, 4, 0x00010000},
    {u"InDesign", -1, -1, 4, 0x00010000},
    {u"OUTLOOK", -1, -1, 4, 0x40000000},
    {u"HWPVIEW", -1, -1, 4, 0x00000010},
    {u"HWP", -1, -1, 4, 0x00000010},
};
// Fixes the row count, so a row added or dropped by mistake fails the build.
static_assert(std::size(kTable) == 35);

// The executable's file version is not consulted, so only rows without a lower bound apply.
bool RowMatches(const AppFlagsRow& row, std::u16string_view name) {
  // Names compare exactly, case included.
  if (name != row.name || !(row.rowFlags & kRowInUse)) return false;
  if (row.bound1 == -1 && row.bound2 == -1) return true;
  // A row with bounds applies only when bound1 is 0 and bound2 is -1 or 0; any other lower bound
  // never matches.
  return row.bound1 == 0 && (row.bound2 == -1 || row.bound2 == 0);
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string CutUtf8(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::u16string ReadFileDescription(const std::u16string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  // Each failed step returns empty: no version resource, no root block, no translation pair or no
  // description.
  if (size == 0) return {};
  std::vector<BYTE> block(size, 0);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  // The root query only confirms the block has a fixed version part; its value is not used.
  if (!VerQueryValueW(block.data(), u"\\", &value, &length) || !value) return {};
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) || !value ||
      length < 2 * sizeof(WORD))
    return {};
  const WORD* pair = static_cast<const WORD*>(value);
  char query[64];
  // The first language and code-page pair builds the query as four hex digits each: 0x1234 and
  // 0x00ab give \StringFileInfo\123400ab\FileDescription.
  std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileDescription", pair[0],
                pair[1]);
  const std::u16string subBlock = platform::FromUtf8(query);
  if (!VerQueryValueW(block.data(), subBlock.c_str(), &value, &length) || !value) return {};
  const WCHAR* text = static_cast<const WCHAR*>(value);
  // The text is cut at its first zero within the reported length.
  return std::u16string(text, platform::BoundedLength(text, length));
}

}  // namespace

std::span<const AppFlagsRow> AppFlagsTable() {
  return kTable;
}

uint32_t LookUpAppFlags(std::u16string_view baseName) {
  for (const AppFlagsRow& row : kTable)
    if (RowMatches(row, baseName)) return row.flags;
  return 0;
}

CTandorAppFlags::CTandorAppFlags() {
  Identify();
  // A failed path query or a file name without a dot leaves baseName_ empty, and the flags are
  // then 0.
  currentFlags_ = baseName_.empty() ? 0 : LookUpAppFlags(baseName_);
}

CTandorAppFlags* CTandorAppFlags::Instance() {
  return TheEnvironment().GetAppFlags();
}

void CTandorAppFlags::Identify() {
  WCHAR path[kAppPathUnits] = {};
  if (GetModuleFileNameW(nullptr, path, kAppPathUnits) == 0) return;
  // Bounded below the buffer size, so a path cut short by GetModuleFileNameW is never read past
  // the buffer.
  const std::u16string_view full(path, platform::BoundedLength(path, kAppPathUnits - 1));
  const size_t slash = full.rfind(u'\\');
  const std::u16string_view file =
      slash == std::u16string_view::npos ? full : full.substr(slash + 1);
  fileName_ = CutUtf8(platform::Utf8(file), kAppFileNameBytes);
  const size_t dot = file.rfind(u'.');
  // Only the part before the last dot is kept, so report.v2.exe gives report.v2 before UpperCased.
  if (dot != std::u16string_view::npos) baseName_ = UpperCased(file.substr(0, dot));
  fullPath_ = std::u16string(full);
  description_ = ReadFileDescription(fullPath_);
}

// A null name gives 0; unlike Identify, a name without a dot is looked up as given, without
// UpperCased.
uint32_t CTandorAppFlags::FlagsForName(const char* ansiName) const {
  if (!ansiName) return 0;
  std::u16string name = platform::FromAnsi(ansiName);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name = UpperCased(std::u16string_view(name).substr(0, dot));
  return LookUpAppFlags(name);
}

}  // namespace kv
