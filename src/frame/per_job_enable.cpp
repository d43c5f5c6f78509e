#include "frame/per_job_enable.h"

#include <cstring>
#include <new>

#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "diagnostics/allocator.h"
#include "frame/document_hooks.h"
#include "frame/per_job_steps.h"
#include "platform/last_error.h"
#include "platform/win_errors.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

PerJobRecord* Fail(PDEVOBJ pdevobj, DWORD error) {
  DisablePerJobRecord(pdevobj);
  SetLastError(error);
  return nullptr;
}

template <typename T>
T* Checked(T* block, ULONG size) {
  return block && size >= sizeof(T) ? block : nullptr;
}

}  // namespace

namespace {

// Steps A to D on a fresh record already in pdevOEM; null after its failure exit.
PerJobRecord* RunEnableSteps(const EnableArgs& args, PerJobRecord* record) {
  PDEVOBJ dev = args.pdevobj;
  devmode::DevModeZLIB holder;
  bool ok = false;
  std::size_t length = 0;
  BYTE* working = dev->pOEMDM ? holder.Decompress(static_cast<const BYTE*>(dev->pOEMDM),
                                                  kStoredSectionSize, &ok, &length)
                              : nullptr;
  if (!working || !ok || !args.driverHelp) return Fail(dev, ERROR_INVALID_DATA);
  record->driverHelp = args.driverHelp;

  EnableJob job{dev,
                *record,
                devmode::Record(working),
                Checked(args.gdiInfo, args.gdiInfoSize),
                Checked(args.devInfo, args.devInfoSize),
                args.coreTable,
                CVXCommon::IsQuillonPrinter(dev->hPrinter),
                ReadFeature(dev, u"VXXMLFileUsed")};
  ApplyXmlManualDuplex(job);
  CompleteSettings(job);
  ReadFeatureFlags(job);
  const bool done = RunMainPass(job);

  // The completed settings stay with the job's DEVMODE, also when the pass failed; a failed
  // compression leaves the core's section as it was.
  if (dev->pOEMDM)
    devmode::StoreWorkingForm(working, devmode::kWorkingFormSize, static_cast<BYTE*>(dev->pOEMDM),
                              kStoredSectionSize);
  if (!done) return Fail(dev, ERROR_INVALID_DATA);
  return record;
}

}  // namespace

PerJobRecord* EnablePerJobRecord(const EnableArgs& args) {
  PDEVOBJ dev = args.pdevobj;
  if (!dev) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  void* memory = Allocate(sizeof(PerJobRecord), AllocKind::Record);
  if (!memory) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  std::memset(memory, 0, sizeof(PerJobRecord));
  dev->pdevOEM = memory;
  // The core never disables a device whose enable failed, so a step that stops on an
  // exception still goes through the failure exit.
  try {
    return RunEnableSteps(args, static_cast<PerJobRecord*>(memory));
  } catch (const std::bad_alloc&) {
    return Fail(dev, ERROR_OUTOFMEMORY);
  } catch (...) {
    return Fail(dev, ERROR_INVALID_DATA);
  }
}

void ResetPerJobRecord(PDEVOBJ oldDevobj, PDEVOBJ newDevobj) {
  PerJobRecord* from = RecordOf(oldDevobj);
  PerJobRecord* to = RecordOf(newDevobj);
  if (!from || !to || from == to) return;

  // What the new record's own EnablePDEV worked out stays.
  PerJobRecord kept;
  std::memcpy(&kept, to, sizeof kept);
  std::memcpy(to, from, sizeof *to);
  std::memcpy(to->coreHooks, kept.coreHooks, sizeof to->coreHooks);
  to->driverHelp = kept.driverHelp;
  to->printableWidth = kept.printableWidth;
  to->printableHeight = kept.printableHeight;
  to->marginX = kept.marginX;
  to->marginY = kept.marginY;
  to->physOffsetX = kept.physOffsetX;
  to->physOffsetY = kept.physOffsetY;
  to->customRangeFirst = kept.customRangeFirst;
  to->customRangeSecond = kept.customRangeSecond;
  to->pjlEncoding = kept.pjlEncoding;
  to->reverseOrderForFoldStitch = kept.reverseOrderForFoldStitch;
  to->posterPrinting = kept.posterPrinting;
  to->posterOption = kept.posterOption;
  to->pngPassthrough = kept.pngPassthrough;
  to->pageWatermark.lastPage = kept.pageWatermark.lastPage;
  to->pageWatermark.cellFlags = kept.pageWatermark.cellFlags;
  // Text carried over stays terminated within its field.
  to->pjlUserName[16] = to->pjlJobName[16] = 0;
  to->documentName[255] = to->deviceJobRef[63] = to->deviceSerialNumber[255] = 0;
  to->captureFilePath[259] = 0;

  // The settings come from the old job's DEVMODE; without a readable one the new record keeps
  // its own.
  std::memcpy(to->dmCopy, kept.dmCopy, sizeof to->dmCopy);
  if (oldDevobj->pOEMDM) {
    devmode::DevModeZLIB holder;
    bool ok = false;
    std::size_t length = 0;
    const BYTE* working = holder.Decompress(static_cast<const BYTE*>(oldDevobj->pOEMDM),
                                            kStoredSectionSize, &ok, &length);
    if (working && ok) std::memcpy(to->dmCopy, working, sizeof to->dmCopy);
  }
  to->privateDM = to->dmCopy;
  // The document's capture file, secure-print job and preview session move with it.
  ForgetMovedDocumentObjects(*from);
}

void DisablePerJobRecord(PDEVOBJ pdevobj) {
  if (!pdevobj || !pdevobj->pdevOEM) return;
  ReleaseDocumentObjects(*static_cast<PerJobRecord*>(pdevobj->pdevOEM));
  void* memory = pdevobj->pdevOEM;
  Release(&memory, AllocKind::Record);
  pdevobj->pdevOEM = nullptr;
}

}  // namespace kv
