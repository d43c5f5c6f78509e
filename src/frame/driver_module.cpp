/*
 * Builds full paths for driver modules inside the printer driver directory's "3" subfolder and
 * loads them only by such a path. Names with a slash, backslash or colon, and "." or "..", are
 * refused, so a path never leaves that folder.
 */
#include "frame/driver_module.h"

#include "platform/modules.h"
#include "platform/printer_driver.h"

namespace kv {

std::u16string DriverFilesDirectory() {
  // The buffer is zero-filled and passed two bytes short, so its last UTF-16 unit stays zero and
  // the length scan below cannot run past it.
  BYTE buffer[2 * 262] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, sizeof buffer - 2, &needed))
    return {};
  const auto* folder = reinterpret_cast<const WCHAR*>(buffer);
  const std::u16string dir(folder, std::char_traits<char16_t>::length(folder));
  if (dir.empty()) return {};
  return dir + u"\\3";
}

std::u16string DriverModulePath(std::u16string_view fileName) {
  if (fileName.empty() || fileName.find_first_of(u"\\/:") != std::u16string_view::npos ||
      fileName == u"." || fileName == u"..")
    return {};
  const std::u16string dir = DriverFilesDirectory();
  if (dir.empty()) return {};
  return dir + u"\\" + std::u16string(fileName);
}

HMODULE LoadDriverModule(std::u16string_view fileName) {
  const std::u16string path = DriverModulePath(fileName);
  return path.empty() ? nullptr : LoadLibraryExW(path.c_str(), nullptr, 0);
}

}  // namespace kv
