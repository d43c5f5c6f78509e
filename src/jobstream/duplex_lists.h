// Manual-duplex steps that EnablePDEV calls: the queue's form and media lists (which may force
// manual duplex) and the dialog presentation a managed printer's configuration gives. Their
// bodies live in duplex_lists_pending.cpp until their own work lands; pending, they change
// nothing.
#pragma once

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

void ApplyFormList(PDEVOBJ pdevobj, PerJobRecord& record, const devmode::Record& settings);
void ApplyMediaList(PDEVOBJ pdevobj, PerJobRecord& record, const devmode::Record& settings);
// mapManualFeedToTray1, manualDuplexDialogModal, manualDuplexEvenFirst and manualDuplexRotate of
// a managed printer, from its XML helper configuration; left 0 when the model is not found.
void ReadManagedManualDuplexPresentation(PDEVOBJ pdevobj, PerJobRecord& record);

}  // namespace kv
