/*
 * Decides whether the running executable is the print spooler or the print isolation host by
 * comparing its image's base name, without case, against both names.
 */
#include "devmode/spooler_process.h"

#include <string>

#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/wide_text.h"

namespace kv::devmode {

bool IsSpoolerImage(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  const std::u16string_view base =
      slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  return platform::EqualsIgnoreCase(base, u"spoolsv.exe") ||
         platform::EqualsIgnoreCase(base, u"PrintIsolationHost.exe");
}

bool IsSpoolerProcess() {
  // Long paths are possible; a cut name is never taken for a spooler's.
  std::u16string name(1024, u'\0');
  while (true) {
    const DWORD size = static_cast<DWORD>(name.size());
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), size);
    if (n == 0) return false;
    // A result equal to the buffer size means the path was cut off.
    if (n < size) return IsSpoolerImage(std::u16string_view(name.data(), n));
    // The buffer doubles from 1024 up to 32768 units; a path still cut off at that size gives
    // false.
    if (size >= 32768) return false;
    name.resize(size * 2);
  }
}

}  // namespace kv::devmode
