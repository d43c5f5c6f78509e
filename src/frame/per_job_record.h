// The plug-in's per-job record (its PDEV), created at EnablePDEV and reached through the device
// object's pdevOEM. Fields are in the record's order; the core's own graphics functions come
// first, in hook-table order.
#pragma once

#include <cstdint>

#include "decoration/port_kind.h"
#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "frame/hook_table.h"
#include "jobstream/render_common.h"
#include "platform/oem.h"

namespace kv {

// The per-page watermark request of private escape 3883, in the order the escape's data is
// stored; cleared after each page except the members the page-end clear keeps.
struct PageWatermark {
  uint32_t pageNumber;
  uint32_t reserved[4];
  int32_t areaWidth;
  int32_t areaHeight;
  int32_t pageWidth;
  int32_t pageHeight;
  uint16_t orientation;
  uint16_t secondOrientation;
  uint32_t pageCount;
  uint32_t position2Page;
  uint32_t position1Page;
  uint32_t lastPage;
  uint32_t cellFlags;
};
static_assert(sizeof(PageWatermark) == 60);

struct PerJobRecord {
  CoreFunction coreHooks[kHookCount];
  uint32_t watermarkPageCount;
  uint32_t textAsBlack;
  uint32_t nupPageCount;
  uint32_t wmIntegerPatternSpace;
  uint32_t textCaptureActive;
  uint32_t capturedGlyphs;
  uint32_t glyphIndexCapture;
  uint32_t jobAccountingMode;
  uint32_t autoDuplexScaling;
  uint32_t emulatePhotonixMargins;
  uint32_t symmetricMargins;
  int32_t printableWidth;
  int32_t printableHeight;
  int32_t marginX;
  int32_t marginY;
  int32_t physOffsetX;
  int32_t physOffsetY;
  int32_t customRangeFirst;
  int32_t customRangeSecond;
  uint32_t pjlEncoding;
  uint32_t spoolDatatype;
  uint32_t jobId;
  int32_t ttDownloadFormat;
  PageWatermark pageWatermark;
  IPrintOemDriverPS* driverHelp;  // not counted
  uint32_t outputOrderReverseForDuplex;
  uint32_t reverseOrderForFoldStitch;
  uint32_t manualDuplexPending;
  uint32_t mapManualFeedToTray1;
  uint32_t manualDuplexDialogModal;
  uint32_t manualDuplexEvenFirst;
  uint16_t orientation;
  uint32_t manualDuplexActive;
  uint32_t manualDuplexRotate;
  uint32_t jobStorageState;
  WCHAR pjlUserName[17];
  WCHAR pjlJobName[17];
  WCHAR documentName[256];
  uint32_t deviceIsMulcop;
  uint32_t smartDuplexSinglePageJob;
  uint32_t smartDuplexOddPageJob;
  uint32_t posterPrinting;
  uint32_t posterOption;
  uint32_t passthroughAllowed;
  uint32_t mediaType;
  uint32_t shiftMarginsForRotate180;
  uint32_t alternateLetterhead;
  WCHAR deviceJobRef[64];
  uint32_t printerClassPlanwide;
  uint32_t manualDuplexInfoA;
  uint32_t speedMech;
  uint32_t simplexMultipage;
  uint32_t isLastPage;
  WCHAR deviceSerialNumber[256];
  uint32_t pageCount;
  uint8_t pngPassthrough;
  uint32_t printPreview;
  void* previewSession;  // owned by the document hooks
  uint32_t captureActive;
  char captureFilePath[260];
  void* securePrintJob;  // owned by the document hooks
  uint32_t wordStartDocState;
  BYTE dmCopy[devmode::kWorkingFormSize];
  BYTE* privateDM;  // points to dmCopy
  uint32_t securePrintAvailable;
  // Fixed for the job, so worked out once at EnablePDEV rather than on every Command call.
  uint32_t jobFactsKnown;
  PortKind portKind;
  ProductClass productClass;
  // The capture file (a FILE*), kept open from its creation until it is deleted, so the bytes
  // never go through its path again.
  void* captureFile;
  // Watermarks: 1 once a page's invocation ran the procedure that defines the pattern, so a
  // job whose first watermarked page drew nothing defines it on a later page.
  uint32_t watermarkPatternDefined;
};

// The record behind a device object, or null.
inline PerJobRecord* RecordOf(PDEVOBJ pdevobj) {
  return pdevobj ? static_cast<PerJobRecord*>(pdevobj->pdevOEM) : nullptr;
}

// The record's private settings, or a null view when there are none.
inline devmode::Record SettingsOf(PerJobRecord* record) {
  return devmode::Record(record ? record->privateDM : nullptr);
}

}  // namespace kv
