// The print policies (colour and job retention) applied to a job's private settings. The body
// lives in print_policies_pending.cpp until the policies land; pending, it changes nothing.
#pragma once

#include "devmode/devmode_record.h"
#include "platform/win_types.h"

namespace kv {

// True when the policies changed the settings.
bool ApplyPrintPolicies(HANDLE printer, const devmode::Record& settings);

}  // namespace kv
