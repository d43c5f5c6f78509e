#include "settings/print_policies.h"

namespace kv {

// This overload, taking a bare handle, applies no policy and always returns false.
bool ApplyPrintPolicies(HANDLE, const devmode::Record&) {
  return false;
}

}  // namespace kv
