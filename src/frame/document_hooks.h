// The document-level hooks: DrvStartDoc, DrvStartPage and DrvEndDoc, and what ResetPDEV and
// DisablePDEV do with the objects a document owns (capture file, secure-print job, preview
// session).
#pragma once

#include "frame/per_job_record.h"
#include "platform/gdi.h"
#include "platform/oem.h"

namespace kv {

BOOL StartDocument(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL StartPageOfDocument(SURFOBJ* surface);
BOOL EndDocument(SURFOBJ* surface, FLONG flags);

// The record of a surface for a document hook: null for a missing surface; null with
// ERROR_INVALID_DATA when the device object, its record or (when asked) the public DEVMODE is
// missing.
PerJobRecord* DocumentRecordOf(SURFOBJ* surface, bool needPublicDevmode);

// After ResetPDEV copied the old record: the document's objects belong to the new record only.
void ForgetMovedDocumentObjects(PerJobRecord& old);
// Ends and releases what a document left behind (DisablePDEV, or a failed document start).
void ReleaseDocumentObjects(PerJobRecord& record);

}  // namespace kv
