/*
 * Reads two facts directly from the platform: the recorded NetWare name, up to 126 characters with
 * no owner check, and the platform's major version.
 */
#include "settings/platform_facts.h"

#include "platform/profile.h"
#include "platform/version.h"
#include "platform/wide_text.h"

namespace kv::facts {

bool ReadNetWareUserName(std::u16string* name) {
  WCHAR buffer[128] = {};
  GetPrivateProfileStringW(u"NWUSERNAME", u"NWUSERNAME", u"", buffer, 127, u"vxmnwun.ini");
  const size_t n = platform::BoundedLength(buffer, 127);
  if (n == 0) return false;
  name->assign(buffer, n);
  return true;
}

DWORD PlatformMajorVersion() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // The size field must be set before the call; if the call fails, the result is 0.
  return GetVersionExW(&info) ? info.dwMajorVersion : 0;
}

}  // namespace kv::facts
