// The corrections after a merge: the duplex correction of a conversion and the facts of the
// process, user and queue written into the record and the public DEVMODEs.
#pragma once

#include "devmode/devmode_merge.h"

namespace kv::devmode {

// OEMDM_CONVERT: for plain spooling, picks the duplex direction that matches the layout.
void CorrectDuplex(const MergeContext& ctx, const BYTE* out);

// User names, domain, application facts, remote connection, combined media, resolution
// limit and the per-user job counter. `in` is the decompressed input (may be null).
void PostProcess(const MergeContext& ctx, const BYTE* in, BYTE* out);

}  // namespace kv::devmode
