// The default, convert and validate requests of the core on the private section: defaults
// from the public DEVMODE and the user, the merge of an input record, the corrections and
// the stored form written back.
#pragma once

#include "platform/devmode_public.h"
#include "platform/oem.h"
#include "platform/win_types.h"

namespace kv::devmode {

// Writes every default into a working form of kWorkingFormSize bytes from the public DEVMODE
// (null reads as a zero one), the user's name (recorded) and the user's country.
bool MakeDefaults(const DEVMODEW* pub, BYTE* working);

// OEMDM_DEFAULT on a request that passed the request check.
bool DefaultRequest(const OEMDMPARAM& p);
// OEMDM_CONVERT or OEMDM_VALIDATE on a request that passed the request check.
bool MergeRequest(DWORD mode, const OEMDMPARAM& p);

}  // namespace kv::devmode
