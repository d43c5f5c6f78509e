// The driver's dependent files and its component list.
#include <vector>

#include "platform/printer_driver.h"
#include "platform/profile.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// A case-insensitive substring test, tried at every start position.
bool Contains(std::u16string_view haystack, std::u16string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (platform::EqualsIgnoreCase(haystack.substr(i, needle.size()), needle)) return true;
  return false;
}

// The dependent files of the queue's driver, read within the driver block.
std::vector<std::u16string> DependentFiles(HANDLE printer) {
  DWORD needed = 0;
  // The sizing call must fail; a need below the fixed structure or above kMaxValueBytes gives no
  // list.
  if (!printer || GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed) ||
      needed < sizeof(DRIVER_INFO_3W) || needed > kMaxValueBytes)
    return {};
  std::vector<BYTE> block(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  std::vector<std::u16string> files;
  // The dependent files form one run of names, each ended by a zero, and the run is ended by an
  // empty name.
  const WCHAR* item = info->pDependentFiles;
  while (true) {
    const std::u16string_view file = StringIn(block, item);
    if (file.empty()) break;
    files.emplace_back(file);
    item += file.size() + 1;
  }
  return files;
}

}  // namespace

bool CVXCommon::FindDriverFile(HANDLE printer, LPCWSTR text, std::u16string* path) {
  // Without text, the search is for ".dll" and the answer is that file's directory.
  const std::u16string_view wanted = text ? std::u16string_view(text) : u".dll";
  for (const auto& file : DependentFiles(printer)) {
    const size_t slash = file.rfind(u'\\');
    const std::u16string_view name = slash == std::u16string::npos
                                         ? std::u16string_view(file)
                                         : std::u16string_view(file).substr(slash + 1);
    // Only the name after the last backslash is matched, so a directory containing the text does
    // not count; the first match in list order wins.
    if (!Contains(name, wanted)) continue;
    *path = text ? file : file.substr(0, slash == std::u16string::npos ? 0 : slash);
    return true;
  }
  return false;
}

std::u16string CVXCommon::ReadComponentFile(HANDLE printer, LPCWSTR key, LPCWSTR fallback,
                                            DWORD bufferChars) {
  std::u16string list;
  // The list file is the first dependent file whose name contains ".INI" in any case; the key is
  // read from its ComponentFiles section.
  if (bufferChars < 2 || !FindDriverFile(printer, u".INI", &list)) return fallback;
  std::vector<WCHAR> buffer(bufferChars, 0);
  // With 260 units, a result of 259 or more is taken as cut and the fallback is returned; an empty
  // result also returns the fallback.
  const DWORD n = GetPrivateProfileStringW(u"ComponentFiles", key, fallback, buffer.data(),
                                           bufferChars, list.c_str());
  // A name that fills the buffer was cut.
  if (n == 0 || n >= bufferChars - 1) return fallback;
  return std::u16string(buffer.data(), platform::BoundedLength(buffer.data(), n));
}

}  // namespace kv
