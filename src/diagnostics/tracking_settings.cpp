/*
 * Reads the allocation-tracking settings from a registry key under HKEY_LOCAL_MACHINE and prepares
 * the log folder they name, using only platform calls. ReadTrackingSettings opens the key, reads
 * the DWORD values, and reads the log folder only when tracking is on; ReportDirectory later picks
 * that folder, or the temporary folder when it is empty. A missing value, or one of the wrong
 * type, leaves its default in place.
 */
#include "diagnostics/tracking_settings.h"

#include <cstring>

#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace kv {

namespace {

constexpr const WCHAR* kProfilerKey = u"SOFTWARE\\Corvantis\\VXProfiler";
constexpr size_t kLargestLogLocationBytes = 260;

// A value counts only when the query succeeds, its type is REG_DWORD and exactly four bytes came
// back.
bool ReadDword(HKEY key, const WCHAR* name, DWORD* value) {
  DWORD type = 0, size = sizeof(DWORD);
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof(DWORD);
}

// The log folder as ANSI text ending in a backslash, created when missing; empty when unset
// or when the folder cannot be had.
void ReadLogDirectory(HKEY key, TrackingSettings* settings) {
  // The query is given 260 bytes but the buffer holds 131 units (262 bytes), so a zero unit always
  // follows whatever was read.
  WCHAR wide[kLargestLogLocationBytes / 2 + 1] = {};
  DWORD type = 0, size = kLargestLogLocationBytes;
  if (RegQueryValueExW(key, u"TrackMemoryLogLocation", nullptr, &type,
                       reinterpret_cast<BYTE*>(wide), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return;
  // size is in bytes, so it is halved and capped at 130 units; cutting at the first zero drops the
  // terminator, e.g. 16 bytes for an 7-character path plus its zero give 8 units, then 7.
  std::u16string folder(wide, std::min<size_t>(size / 2, kLargestLogLocationBytes / 2));
  folder = folder.substr(0, folder.find(u'\0'));
  if (folder.empty()) return;
  if (folder.back() != u'\\') folder += u'\\';
  // A failed create, for example because the folder exists, is ignored; the attribute check below
  // decides whether the folder can be used.
  CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  const std::string ansi = platform::ToAnsi(folder);
  // logDirectory holds 260 characters plus the terminator; a longer ANSI path is dropped and the
  // field stays empty.
  if (ansi.size() >= sizeof settings->logDirectory) return;
  std::memcpy(settings->logDirectory, ansi.c_str(), ansi.size() + 1);
}

}  // namespace

TrackingSettings ReadTrackingSettings() {
  TrackingSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfilerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return settings;
  DWORD value = 0;
  // Values 1 to 4 map to their modes, any larger nonzero value becomes ProcessHeap, and 0 leaves
  // tracking Off.
  if (ReadDword(key, u"TrackMemoryAllocation", &value) && value != 0)
    settings.mode = value <= 4 ? static_cast<TrackingMode>(value) : TrackingMode::ProcessHeap;
  if (ReadDword(key, u"TrackMemoryFailSize", &value)) settings.failSize = value;
  if (ReadDword(key, u"AppendCSLSymbolServerPath", &value)) settings.appendSymbolServer = value;
  // Tracking that is off never reads the folder, and so never creates it.
  if (settings.mode != TrackingMode::Off) ReadLogDirectory(key, &settings);
  RegCloseKey(key);
  return settings;
}

void ReportDirectory(const TrackingSettings& settings, char* out, size_t size) {
  if (!out || size == 0) return;
  std::string folder = settings.logDirectory;
  if (folder.empty()) {
    WCHAR temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns the length without its terminator; 0 is failure and a value above
    // MAX_PATH means the buffer was too small, and both give an empty folder.
    folder = n && n <= MAX_PATH ? platform::ToAnsi(std::u16string_view(temp, n)) : "";
  }
  // At most size - 1 characters are copied and the text is always terminated, e.g. size 10 and a
  // 20-character folder give 9 characters and a zero.
  const size_t n = std::min(folder.size(), size - 1);
  std::memcpy(out, folder.data(), n);
  out[n] = 0;
}

}  // namespace kv
