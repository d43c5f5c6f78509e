// Step D of EnablePDEV: the main pass over the record, the device capabilities and S.
#include <cstring>

#include "decoration/app_flags.h"
#include "decoration/port_kind.h"
#include "frame/hook_table.h"
#include "frame/per_job_steps.h"
#include "jobstream/dispatcher_fragments.h"
#include "jobstream/duplex_lists.h"
#include "platform/last_error.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "settings/print_policies.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

namespace kw = keywords;

// Process behaviour bits from the app-flags object; if either is set for the current process,
// RawSpoolingTestPasses fails and raw spooling is not requested.
constexpr uint32_t kAppBehaviourNoRaw = 0x10 | 0x100000;

// Matches each plug-in hook slot to the entry in the core's DRVFN array with the same DDI index,
// and stores that function at the same position in coreHooks. The cost is kHookCount × table->c
// comparisons. Slots the core doesn't supply keep their old value. A null table or null function
// array leaves all of coreHooks untouched.
void KeepCoreHooks(EnableJob& job) {
  const DRVENABLEDATA* table = job.coreTable;
  if (!table || !table->pdrvfn) return;
  const HookEntry* hooks = HookTable();
  for (size_t position = 0; position < kHookCount; ++position) {
    for (ULONG i = 0; i < table->c; ++i) {
      if (table->pdrvfn[i].iFunc == hooks[position].ddiIndex) {
        job.record.coreHooks[position] = reinterpret_cast<CoreFunction>(table->pdrvfn[i].pfn);
        break;
      }
    }
  }
}

// Sets or clears the one given bit and leaves every other bit of the capability word as it was.
void SetCapability(FLONG* caps, FLONG bit, bool on) {
  *caps = on ? (*caps | bit) : (*caps & ~bit);
}

// A missing VXJPEGPassthrough feature leaves GCAPS2_JPEGSRC as it is. "Disable" and "Enable"
// (case-insensitive) force the bit. Any other option turns it on only for port kinds from kLpt1 to
// kDot4Port inclusive, in the enum's order, so record.portKind must already be set.
void DecideJpegPassthrough(EnableJob& job) {
  const auto option = ReadFeature(job.pdevobj, u"VXJPEGPassthrough");
  if (!option) return;
  bool on;
  if (platform::EqualsIgnoreCase(*option, u"Disable")) {
    on = false;
  } else if (platform::EqualsIgnoreCase(*option, u"Enable")) {
    on = true;
  } else {
    const PortKind kind = job.record.portKind;
    on = kind >= kLpt1 && kind <= kDot4Port;
  }
  SetCapability(&job.devInfo->flGraphicsCaps2, GCAPS2_JPEGSRC, on);
}

// Managed printers take all four presentation fields from their own reader and skip the feature
// reads below.
void ReadManualDuplexPresentation(EnableJob& job) {
  PerJobRecord& r = job.record;
  PDEVOBJ dev = job.pdevobj;
  if (job.managedPrinter) {
    ReadManagedManualDuplexPresentation(dev, r);
    return;
  }
  r.mapManualFeedToTray1 = FeatureIs(dev, u"VXMapManualFeedToTray1", u"TRUE");
  r.manualDuplexDialogModal = FeatureIs(dev, u"VXManualDuplexDialogModel", u"Modal");
  // Even pages come first unless the option is OddPagesFirst, so a missing feature also means even
  // pages first.
  r.manualDuplexEvenFirst = !FeatureIs(dev, u"VXManualDuplexPageOrder", u"OddPagesFirst");
  // An explicit option rotates only when it is UserRotate; without the feature, rotation is on
  // unless the printer has VXOrientRotate180.
  if (const auto rotate = ReadFeature(dev, u"VXManualDuplexPageRotate"))
    r.manualDuplexRotate = platform::EqualsIgnoreCase(*rotate, u"UserRotate");
  else
    r.manualDuplexRotate = !FeatureExists(dev, u"VXOrientRotate180");
}

// Integer division drops the last two digits of each custom range value before the comparison. For
// example, customRangeFirst 2159 gives 21: a dmPaperWidth of 22 fails and 21 passes. When there is
// no app-flags instance, the process counts as having no flags.
bool RawSpoolingTestPasses(EnableJob& job) {
  const uint32_t appBehaviour =
      CTandorAppFlags::Instance() ? CTandorAppFlags::Instance()->CurrentProcessFlags() : 0;
  if (appBehaviour & kAppBehaviourNoRaw) return false;
  const DEVMODEW& pub = *job.pdevobj->pPublicDM;
  return !(job.record.customRangeFirst / 100 < pub.dmPaperWidth) &&
         !(job.record.customRangeSecond / 100 < pub.dmPaperLength);
}

// GCAPS_DONTJOURNAL asks the engine not to journal the job. The first branch runs only when
// VXEnableRAWSpooling is TRUE. There, settings that forbid raw spooling clear the bit. Otherwise
// the bit is set exactly when the raw test passes and manual duplex is inactive. The form and
// media lists are applied first.
void DecideSpooling(EnableJob& job) {
  const auto& s = job.settings;
  FLONG* caps = &job.devInfo->flGraphicsCaps;
  if (FeatureIs(job.pdevobj, u"VXEnableRAWSpooling", u"TRUE")) {
    if (s.Get<"rawSpoolingAllowed">() == 0) {
      SetCapability(caps, GCAPS_DONTJOURNAL, false);
    } else {
      ApplyFormList(job.pdevobj, job.record, s);
      ApplyMediaList(job.pdevobj, job.record, s);
      SetCapability(caps, GCAPS_DONTJOURNAL,
                    RawSpoolingTestPasses(job) && job.record.manualDuplexActive == 0);
    }
  }
  // The intent and secure-job checks can only set the bit, so they win over a clear made by the
  // branch above.
  const auto intent = ReadPrinterDword(job.pdevobj->hPrinter, nullptr, u"mplJobIntentType");
  if (intent && *intent == 3) *caps |= GCAPS_DONTJOURNAL;
  const uint32_t secure = s.Get<"secureJobMode">();
  if ((secure == 2 || secure == 4) && s.Get<"secureJobOption">() == 1) *caps |= GCAPS_DONTJOURNAL;
}

// Returns 1 or 0. A null handle or the DisableSecurePrinting flag gives 0. The size probe passes a
// null buffer: ERROR_SUCCESS gives 1, and ERROR_MORE_DATA leads to a full read whose success gives
// 1. Any other result, such as a missing value, gives 0.
uint32_t SecurePrintAvailable(HANDLE printer) {
  if (!printer) return 0;
  if (PrinterFlagSet(printer, u"DisableSecurePrinting")) return 0;
  static constexpr char16_t kKey[] = u"PrinterDriverData\\JCTData";
  static constexpr char16_t kValue[] = u"SecurePrintKeyProviders";
  DWORD type = 0, needed = 0;
  const DWORD probe = GetPrinterDataExW(printer, kKey, kValue, &type, nullptr, 0, &needed);
  if (probe != ERROR_MORE_DATA) return probe == ERROR_SUCCESS ? 1 : 0;
  std::vector<BYTE> data;
  return ReadPrinterBytes(printer, kKey, kValue, &data, &type) ? 1 : 0;
}

}  // namespace

// Product class and port kind are read first because the staple feature name and
// DecideJpegPassthrough depend on them. jobFactsKnown records that they are now set.
bool RunMainPass(EnableJob& job) {
  PerJobRecord& r = job.record;
  PDEVOBJ dev = job.pdevobj;
  const auto& s = job.settings;

  r.productClass = GetProductClass(dev);
  r.portKind = GetPortKind(dev->hPrinter);
  r.jobFactsKnown = 1;
  const ProductClass productClass = r.productClass;
  const std::u16string_view stapleFeature =
      fragments::FinishingFeaturesFor(productClass, s.Get<"pdlType">()).staple;

  KeepCoreHooks(job);
  ApplyPrintPolicies(dev, s);

  // Per-job counters start at zero, so a new record never inherits counts.
  r.watermarkPageCount = r.nupPageCount = r.textCaptureActive = 0;
  r.capturedGlyphs = r.glyphIndexCapture = r.spoolDatatype = r.jobId = r.pageCount = 0;

  r.outputOrderReverseForDuplex = FeatureIs(dev, u"VXOutputOrderReverseForDuplex", u"TRUE");
  const auto staple = ReadFeature(dev, stapleFeature);
  // Needs both the VXReverseOrderForFold_Stitch flag and a staple option of StitchingReverse or
  // StitchingReverseFold.
  r.reverseOrderForFoldStitch = FeatureIs(dev, u"VXReverseOrderForFold_Stitch", u"TRUE") &&
                                staple &&
                                (platform::EqualsIgnoreCase(*staple, u"StitchingReverse") ||
                                 platform::EqualsIgnoreCase(*staple, u"StitchingReverseFold"));
  // For VxMfd the flag is ignored: only a FoldAndStitch staple option turns fold-stitch reversal
  // on.
  if (productClass == ProductClass::VxMfd)
    r.reverseOrderForFoldStitch = staple && platform::EqualsIgnoreCase(*staple, u"FoldAndStitch");

  const auto passthrough = ReadFeature(dev, u"VXPassthrough");
  // A missing VXPassthrough allows passthrough; when present, only TRUE allows it.
  r.passthroughAllowed = !passthrough || platform::EqualsIgnoreCase(*passthrough, u"TRUE");

  // The job fails here, before the first write to devInfo; record fields set above keep their
  // values.
  if (!job.devInfo || !job.gdiInfo) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  r.pngPassthrough = FeatureIs(dev, u"VXPngPassthrough", u"TRUE") ? 1 : 0;
  if (r.pngPassthrough) job.devInfo->flGraphicsCaps2 |= GCAPS2_PNGSRC;
  DecideJpegPassthrough(job);

  // Geometry, the borderless check and the raw-spooling test all dereference pPublicDM, so a
  // missing public DEVMODE fails the job first.
  if (!dev->pPublicDM) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const DEVMODEW& pub = *dev->pPublicDM;
  ApplyGeometry(job);
  ApplyBorderlessForm(job);

  // Without ActualCustomRange, the custom range fields keep the values they already had.
  if (const auto range = ReadFeature(dev, u"ActualCustomRange")) {
    const auto numbers = ParseCustomRange(*range);
    r.customRangeFirst = numbers[0];
    r.customRangeSecond = numbers[1];
  }
  r.manualDuplexPending = 1;
  ReadManualDuplexPresentation(job);

  r.orientation = static_cast<uint16_t>(pub.dmOrientation);
  r.manualDuplexActive = 0;
  r.jobStorageState = 0;
  r.pjlUserName[0] = r.pjlJobName[0] = r.documentName[0] = 0;

  const auto mulcop = ReadFeature(dev, u"DeviceIsMulcop");
  r.deviceIsMulcop = mulcop && OptionIsAnyOf(*mulcop, kw::kInstalled);

  RaiseColourCount(job);

  r.smartDuplexSinglePageJob = FeatureIs(dev, u"VXSmartDuplexSinglePageJob", u"TRUE");
  r.smartDuplexOddPageJob =
      productClass != ProductClass::CnMfd && FeatureIs(dev, u"VXSmartDuplexOddPageJob", u"TRUE");
  r.shiftMarginsForRotate180 = FeatureIs(dev, u"VXShiftMarginsForOrientRotate180", u"TRUE");
  r.mediaType = pub.dmMediaType;

  r.alternateLetterhead = FeatureIs(dev, u"AlternateLetterHead", u"TRUE");
  const auto duplexUnit = ReadFeature(dev, u"DuplexUnit");
  // processingMode comes from DecideProcessing in step B; 3 means neither plain nor WinPrint
  // processing, or a forced plain processor.
  if ((duplexUnit && OptionIsAnyOf(*duplexUnit, kw::kNotInstalled)) ||
      s.Get<"processingMode">() != 3)
    r.alternateLetterhead = 0;

  r.printerClassPlanwide = FeatureIs(dev, u"VXPrinterClass", u"VXPlanwide");
  r.speedMech = FeatureExists(dev, u"VXSpeedMech");
  r.manualDuplexInfoA = 0;
  r.isLastPage = 0;
  r.simplexMultipage = pub.dmDuplex == 1 && s.Get<"manualDuplex">() == 0;

  // Must follow the custom range read and the zeroing of manualDuplexActive, because
  // RawSpoolingTestPasses and the duplex check read them.
  DecideSpooling(job);

  r.deviceSerialNumber[0] = 0;
  r.printPreview = 0;
  r.wordStartDocState = 1;
  if (PrinterFlagSet(dev->hPrinter, u"VXPrintProof")) {
    r.printPreview = 1;
    r.previewSession = nullptr;
    job.devInfo->flGraphicsCaps |= GCAPS_DONTJOURNAL;
  }
  r.captureActive = 0;
  r.captureFilePath[0] = 0;

  // Copies sizeof dmCopy bytes of the settings into the record and points privateDM at that copy,
  // so SettingsOf reads the record's own copy.
  std::memcpy(r.dmCopy, s.bytes(), sizeof r.dmCopy);
  r.privateDM = r.dmCopy;
  r.securePrintAvailable = SecurePrintAvailable(dev->hPrinter);
  return true;
}

}  // namespace kv
