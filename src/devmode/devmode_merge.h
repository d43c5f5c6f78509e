// Carries an input private record into a fresh working form: the device lock on duplex, the
// conversion of older versions, and the block-by-block merge that the layout table's merge
// rules drive.
#pragma once

#include <cstddef>

#include "platform/devmode_public.h"
#include "platform/win_types.h"

namespace kv::devmode {

// What the merge needs from the request.
struct MergeContext {
  HANDLE printer = nullptr;
  DEVMODEW* pubIn = nullptr;
  DEVMODEW* pubOut = nullptr;
  bool convert = false;        // OEMDM_CONVERT rather than OEMDM_VALIDATE
  bool inSpoolerHost = false;  // the spooler or the print isolation host
};

// The decompressed input: a working form of at least kWorkingFormSize bytes the merge may
// change (duplex lock, version), or null; length 0 for a section handed over in working form.
struct MergeInput {
  BYTE* record = nullptr;
  std::size_t length = 0;
};

// Fills `out` (kWorkingFormSize bytes) from the input, or with the defaults when there is no
// usable input. False only when memory runs short.
bool MergeDevMode(const MergeContext& ctx, MergeInput in, BYTE* out);

// The field-by-field merge of a working form of kWorkingFormSize bytes into `out`; exposed
// for tests of the finer rules.
void MergeFields(const MergeContext& ctx, const BYTE* input, BYTE* out);

// 1 when the back side turns over the short edge of the content (manual duplex aside).
DWORD FlipPagesUp(const BYTE* input);

}  // namespace kv::devmode
