// DrvStartDoc and DrvStartPage.
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/allocator.h"
#include "frame/capture_file.h"
#include "frame/document_facts.h"
#include "frame/document_hooks.h"
#include "frame/hook_table.h"
#include "frame/secure_print_job.h"
#include "jobstream/render_common.h"
#include "platform/last_error.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "preview/ipc_exception.h"
#include "preview/preview_command_line.h"
#include "preview/preview_log.h"
#include "preview/print_preview_app.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr uint32_t kJobFlagCapture = 0x10;
// The bit that keeps a document's output from the spooler; a capture made under it is sent at a
// later document start.
constexpr uint32_t kJobFlagNoSpoolerOutput = 0x20;
constexpr char kWord[] = "WINWORD.EXE";

std::u16string Bounded(const WCHAR* text, size_t units) {
  return text ? std::u16string(text, platform::BoundedLength(text, units)) : std::u16string();
}

std::u16string PrinterNameOf(HANDLE printer, bool* known) {
  std::vector<BYTE> block;
  *known = ReadPrinterInfo(printer, 2, &block);
  if (!*known) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  return std::u16string(StringIn(block, info->pPrinterName));
}

void StartPreview(PDEVOBJ pdevobj, PerJobRecord& r, const devmode::Record& s, LPCWSTR docName,
                  bool printerKnown, const std::u16string& printerName) {
  // The exe name is compared exactly, case included.
  const bool word = s.Text<"appExeName">() == kWord;
  // For that application a state of 1 only moves to 2 and starts no preview; the preview starts on
  // a later call.
  if (word && r.wordStartDocState == 1) {
    r.wordStartDocState = 2;
    return;
  }
  // A session starts at most once per record and only in preview mode 1 with the printer's name
  // known.
  if (r.printPreview != 1 || !printerKnown || r.previewSession) return;
  auto* session = NewObject<PrintPreviewApp>();
  if (!session) return;
  // The session is stored before StartSession so that a failed start still leaves it for
  // EndPreview or ReleaseDocumentObjects to delete.
  r.previewSession = session;
  const DEVMODEW& pub = *pdevobj->pPublicDM;
  PreviewDocument doc;
  doc.printerName = printerName;
  doc.formName = Bounded(pub.dmFormName, CCHFORMNAME);
  doc.width = pub.dmPaperWidth;
  doc.length = pub.dmPaperLength;
  doc.orientation = pub.dmOrientation;
  doc.copies = pub.dmCopies;
  doc.collate = pub.dmCollate;
  const std::string app = s.Text<"appExeName">();
  // Each byte of the name becomes one UTF-16 unit.
  doc.appName = std::u16string(app.begin(), app.end());
  // For that application the name kept in the record from an earlier call is used instead of this
  // call's.
  doc.documentName = word ? Bounded(r.documentName, 255) : Bounded(docName, 255);
  try {
    session->StartSession(BuildPreviewArguments(doc));
    // started tells ReleaseDocumentObjects that EndSession must be called.
    session->started = true;
  } catch (const Fenwick::IPCException& e) {
    session->started = false;
    PreviewLog::Write(kLogSession, kSeverityException, "OEMStartDoc", 1030,
                      "Caught Exception - \"%s\"", e.what());
  } catch (...) {
    session->started = false;
    PreviewLog::Write(kLogSession, kSeverityError, "OEMStartDoc", 1037, "Unkown Error");
  }
}

// Step 7: capture for copies by replay or encryption, or the capture that output suppression
// kept from an earlier document. False when a replay could not be written.
bool DecideCapture(PDEVOBJ pdevobj, PerJobRecord& r, const devmode::Record& s, bool encrypted) {
  const DEVMODEW& pub = *pdevobj->pPublicDM;
  // Copies by replay need RAW spool data, a device that makes no copies itself, more than one
  // collated copy and the feature absent; replay is skipped in print preview.
  const bool copiesByReplay = !FeatureExists(pdevobj, u"EMFSpoolingforPLSwoMulcop") &&
                              r.spoolDatatype == 2 && r.deviceIsMulcop == 0 && pub.dmCopies > 1 &&
                              pub.dmCollate == 1;
  if (encrypted || (copiesByReplay && r.printPreview == 0)) {
    // StartCapture's result is ignored; a failed start leaves nothing captured, and EndDocument
    // then reports an encrypted job as not sent.
    StartCapture(r);
    return true;
  }
  const uint32_t flags = s.Get<"jobFlags">();
  // Without the capture bit any kept capture is deleted.
  if (!(flags & kJobFlagCapture)) {
    EndCapture(r);
    return true;
  }
  if (r.captureActive && HasCapture(r)) {
    // A kept capture is sent from its language switch only when this document has a job id and the
    // suppression bit is set; otherwise it keeps recording.
    if (r.jobId == 0 || !(flags & kJobFlagNoSpoolerOutput)) return true;
    const bool sent = SendCaptureFromLanguageSwitch(pdevobj->hPrinter, r);
    EndCapture(r);
    return sent;
  }
  // A fresh capture is started only when the job id is known.
  if (r.jobId != 0) StartCapture(r);
  return true;
}

}  // namespace

BOOL StartDocument(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
  PerJobRecord* record = DocumentRecordOf(surface, true);
  if (!record) return FALSE;
  if (!record->privateDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  PerJobRecord& r = *record;
  const auto pdevobj = static_cast<PDEVOBJ>(surface->dhpdev);
  const devmode::Record s = SettingsOf(record);

  bool printerKnown = false;
  const std::u16string printerName = PrinterNameOf(pdevobj->hPrinter, &printerKnown);
  if (jobId != 0) r.jobId = jobId;
  StartPreview(pdevobj, r, s, documentName, printerKnown, printerName);
  // The job's own facts (document name, data type, stored-job names).
  RecordDocumentFacts(pdevobj, r, documentName, jobId);

  const bool encrypted = r.securePrintAvailable == 1 && s.Get<"secureJobMode">() != 0;
  // Any earlier secure job is replaced; one is created only once the job id is known.
  if (encrypted && r.jobId != 0) {
    auto* old = static_cast<SecurePrintJob*>(r.securePrintJob);
    DestroySecurePrintJob(old);
    r.securePrintJob = CreateSecurePrintJob(r.jobId);
  }
  // A failed replay releases every document object and reports a write fault.
  if (!DecideCapture(pdevobj, r, s, encrypted)) {
    ReleaseDocumentObjects(r);
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (const auto serial = ReadFeature(pdevobj, u"VXPCompositeUSBGetSerialNumber")) {
    // The serial is capped at 255 units and the field is zeroed first, so it always ends in a
    // zero.
    const std::u16string_view text = std::u16string_view(*serial).substr(0, 255);
    std::memset(r.deviceSerialNumber, 0, sizeof r.deviceSerialNumber);
    std::memcpy(r.deviceSerialNumber, text.data(), text.size() * 2);
  }

  const auto core = reinterpret_cast<PFN_DrvStartDoc>(r.coreHooks[kHookStartDoc]);
  const BOOL result = core ? core(surface, documentName, jobId) : FALSE;
  // When the core StartDoc fails, capture, secure job and preview are released, so nothing
  // outlives a document that never started.
  if (!result) ReleaseDocumentObjects(r);
  return result;
}

BOOL StartPageOfDocument(SURFOBJ* surface) {
  PerJobRecord* record = DocumentRecordOf(surface, false);
  if (!record) return FALSE;
  const auto pdevobj = static_cast<PDEVOBJ>(surface->dhpdev);
  // Every page start passes the printer handle to TakeSecurePrintKey for the record's secure job,
  // if there is one.
  if (auto* job = static_cast<SecurePrintJob*>(record->securePrintJob))
    TakeSecurePrintKey(pdevobj->hPrinter, *job);
  const auto core = reinterpret_cast<PFN_DrvStartPage>(record->coreHooks[kHookStartPage]);
  return core ? core(surface) : FALSE;
}

}  // namespace kv
