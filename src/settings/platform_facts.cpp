#include "settings/platform_facts.h"

#include "diagnostics/allocator.h"
#include "platform/wide_text.h"
#include "settings/environment.h"

namespace kv::facts {

bool ReadNetWareUserName(std::u16string* name) {
  WCHAR* found = nullptr;
  if (!TheEnvironment().ReadNetWareUserName(&found) || !found) return false;
  name->assign(found, platform::BoundedLength(found, 127));
  void* memory = found;
  Release(&memory, AllocKind::Record);
  return !name->empty();
}

DWORD PlatformMajorVersion() {
  return TheEnvironment().GetPlatformVersion().dwMajorVersion;
}

}  // namespace kv::facts
