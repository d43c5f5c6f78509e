// The raw PJL preset file a user's settings name, sent unchanged after the header.
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/stream_writers.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr size_t kRootChars = 260;
constexpr size_t kGuidMaxChars = 233;
constexpr DWORD kLocationBytes = 256;
// A preset is a few PJL commands; anything larger is not one.
constexpr size_t kPresetMaxBytes = 1 << 20;

// The optional per-printer GUID goes between the fixed prefix and "\BCM", and the key path is cut
// to 259 characters.
std::u16string PresetRoot(HANDLE printer) {
  std::u16string root = u"Software\\Corvantis\\";
  std::u16string guid;
  if (ReadPrinterText(printer, u"VXPresetRoot", u"VXRestrictedUserGuid", kGuidMaxChars, &guid))
    root += guid;
  root += u"\\BCM";
  return root.substr(0, kRootChars - 1);
}

}  // namespace

void WritePjlPresetFile(InjectionContext& ctx) {
  const std::u16string location = ctx.settings.Text<"pjlLocationName">();
  if (location.empty()) return;
  const std::u16string path = PresetRoot(ctx.pdevobj->hPrinter) + u"\\" + location;
  HKEY key = nullptr;
  // The preset file's path is read from the current user's key under the root and location,
  // limited to 256 bytes. Any failure sends nothing.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<BYTE> data;
  const bool read = ReadRegistryBytes(key, u"PJLLocation", &data, nullptr, kLocationBytes);
  RegCloseKey(key);
  if (!read) return;
  const std::u16string file = TextOfValue(data.data(), data.size());
  if (file.empty()) return;
  const DWORD attributes = GetFileAttributesW(file.c_str());
  // Directories and reparse points are refused. A file over 1 MiB, unreadable or empty sends
  // nothing; otherwise its bytes go out unchanged.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return;
  std::string bytes;
  if (!platform::ReadWholeFile(file, &bytes, kPresetMaxBytes) || bytes.empty()) return;
  ctx.routes.JobData(bytes);
}

}  // namespace kv
