// Computer name and session facts of the simulated machine.
#include <cstring>
#include <string>

#include "platform/ansi_text.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"
#include "platform/win_errors.h"

namespace {

constexpr const char16_t* kComputerNameKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

// The recorded name up to its terminator, or nothing when there is none.
std::u16string RecordedName() {
  // Only REG_SZ and REG_EXPAND_SZ count. The bytes are read as UTF-16 units, so an odd trailing
  // byte is dropped. The name is cut at the first null.
  const auto value =
      sim::machine().RegistryValueAt(HKEY_LOCAL_MACHINE, kComputerNameKey, u"ComputerName");
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return {};
  std::u16string name(reinterpret_cast<const char16_t*>(value->data.data()),
                      value->data.size() / sizeof(char16_t));
  const auto end = name.find(u'\0');
  if (end != std::u16string::npos) name.resize(end);
  return name;
}

}  // namespace

// An empty recorded name counts as not found. The lock covers only the registry read. On success
// *size is the length without the terminator. When the buffer is null or too small, *size becomes
// the length with the terminator. For "HOST", needed is 5: a *size of 4 fails and sets it to 5,
// while a *size of 5 copies the name and sets it to 4.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string wide;
  {
    auto guard = sim::machine().lock();
    wide = RecordedName();
  }
  if (wide.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const std::string name = platform::ToAnsi(wide);
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = 0;
  *size = needed - 1;
  return TRUE;
}

int GetSystemMetrics(int index) {
  // Only SM_REMOTESESSION is answered, with 1 or 0. Every other index gives 0.
  if (index != SM_REMOTESESSION) return 0;
  auto guard = sim::machine().lock();
  return sim::machine().User().remoteSession ? 1 : 0;
}
