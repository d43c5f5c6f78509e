// Manual-duplex steps that EnablePDEV and the private escapes call: the queue's form, media and
// constraint-form lists (the first two may force manual duplex), the size ranges the duplex
// unit can handle, and the manual-duplex presentation a managed printer's configuration gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"
#include "platform/print_forms.h"
#include "settings/xml_helper_config.h"

namespace kv {

void ApplyFormList(PDEVOBJ pdevobj, PerJobRecord& record, const devmode::Record& settings);
void ApplyMediaList(PDEVOBJ pdevobj, PerJobRecord& record, const devmode::Record& settings);
void ApplyConstraintFormList(PDEVOBJ pdevobj, PerJobRecord& record);
// mapManualFeedToTray1, manualDuplexDialogModal, manualDuplexEvenFirst and manualDuplexRotate of
// a managed printer, from its XML helper configuration; left 0 when the model is not found.
void ReadManagedManualDuplexPresentation(PDEVOBJ pdevobj, PerJobRecord& record);
// The "ManualDuplex" entries of the model into the record; 1 when there was at least one.
int ReadManualDuplexConfig(PDEVOBJ pdevobj, PerJobRecord& record, const CVXXmlParserCommon& config,
                           std::u16string_view model);

// A queue's form as the size rules need it.
struct QueueForm {
  std::u16string name;
  SIZEL size;  // thousandths of a millimetre
  DWORD flags;
};
std::vector<QueueForm> QueueForms(HANDLE printer);

// The page size (tenths of a millimetre) to test: the paired smaller form's size when the page
// is one of the large forms and the queue has its pair.
void PairedFormSize(const std::vector<QueueForm>& forms, long* width, long* length);

enum class SizeRange : int { Unusable = 0, Inside = 1, Outside = 2 };
// One range "minW x minL _ maxW x maxL" in inches against the public page size.
SizeRange CheckSizeRange(HANDLE printer, std::u16string_view range, const DEVMODEW& publicDM);

}  // namespace kv
