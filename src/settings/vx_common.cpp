/*
 * Only an owned, non-null module handle is freed on destruction.
 */
#include "settings/vx_common.h"

#include "platform/modules.h"

namespace kv {

CVXCommon::~CVXCommon() {
  if (stringModule_ && stringModuleOwned_) FreeLibrary(stringModule_);
}

}  // namespace kv
