// The job's bytes on their way out (spooler and capture file) and the true-colour answer the
// core asks for before rendering.
#pragma once

#include "platform/oem.h"

namespace kv {

// Spooler output unless the job is encrypted or its spooler output is switched off; the capture
// file gets the bytes too while a capture runs.
HRESULT WriteJobBytes(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written);

// Refreshes the record's settings from the core's section and answers whether true colour is
// wanted (S_OK when the answer in *useTrueColour changed).
HRESULT AdjustTrueColour(PDEVOBJ pdevobj, BOOL* useTrueColour, BOOL* adjusted);

}  // namespace kv
