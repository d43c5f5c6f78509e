/*
 * Copies a name from the environment, at most kUserNameChars units, into an owned string before
 * releasing the environment's buffer as a Record allocation.
 */
#include "devmode/environment_name.h"

#include "diagnostics/allocator.h"
#include "platform/wide_text.h"

namespace kv::devmode {

std::u16string AdoptEnvironmentName(WCHAR* name) {
  if (!name) return {};
  std::u16string text(name, platform::BoundedLength(name, kUserNameChars));
  void* memory = name;
  Release(&memory, AllocKind::Record);
  return text;
}

}  // namespace kv::devmode
