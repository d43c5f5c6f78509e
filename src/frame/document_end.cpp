// DrvEndDoc, and the objects a document owns.
#include <cstring>
#include <string>

#include "decoration/port_facts.h"
#include "diagnostics/allocator.h"
#include "frame/capture_file.h"
#include "frame/document_hooks.h"
#include "frame/hook_table.h"
#include "frame/secure_print_job.h"
#include "frame/usage_report.h"
#include "jobstream/render_common.h"
#include "platform/ansi_text.h"
#include "platform/debug_output.h"
#include "platform/last_error.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "preview/ipc_exception.h"
#include "preview/preview_log.h"
#include "preview/print_preview_app.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr uint32_t kJobFlagNoSpoolerOutput = 0x20;
// The longest link the web preview will open.
constexpr size_t kLinkChars = 255;
// The blank after "ID=" goes into the address encoded.
constexpr std::u16string_view kPreviewPage = u"/vx/device/webAccess/preview.htm?ID=%20";

// The web preview of a job the device holds; false when it was due and could not be opened.
bool OpenWebPreview(PDEVOBJ pdevobj, const PerJobRecord& r) {
  // The device's job reference is read for at most 63 units; "0" means the device holds no job.
  const std::u16string_view ref(r.deviceJobRef, platform::BoundedLength(r.deviceJobRef, 63));
  // The preview is due only with the feature on, a job reference, a network address and printer
  // class 1; otherwise nothing is due and the result is true.
  if (!FeatureIs(pdevobj, u"VXPrintPreview", u"TRUE") || ref == u"0" ||
      !HasNetworkAddress(pdevobj->hPrinter) || r.printerClassPlanwide != 1)
    return true;
  std::u16string address;
  if (!ReadPrinterText(pdevobj->hPrinter, nullptr, u"VXEWSIPAddress", 129, &address)) return true;
  const size_t comma = address.find(u',');
  // Only the part before the first comma is used, so "A,B" gives "A".
  if (comma != std::u16string::npos) address.resize(comma);
  const std::u16string link = address + std::u16string(kPreviewPage) + std::u16string(ref);
  // A cut link would open some other page.
  if (link.size() > kLinkChars) return false;
  return CVXCommon::OpenWebAddress(link.c_str());
}

void EndPreview(PerJobRecord& r) {
  auto* session = static_cast<PrintPreviewApp*>(r.previewSession);
  if (!session) return;
  // Failures of EndSession are logged and not passed on; the session is deleted whether it ended
  // cleanly or not.
  try {
    session->EndSession();
  } catch (const Fenwick::IPCException& e) {
    PreviewLog::Write(kLogSession, kSeverityException, "OEMEndDoc", 1553,
                      "Caught Exception - \"%s\"", e.what());
  } catch (...) {
    PreviewLog::Write(kLogSession, kSeverityError, "OEMEndDoc", 1558, "Unkown Error");
  }
  DeleteObject(session);
  r.previewSession = nullptr;
}

// The captured job goes out: encrypted through the secure-print module, never in clear, or
// again for the copies the device does not make. False when it could not be sent.
bool SendCapture(PDEVOBJ pdevobj, PerJobRecord& r, bool encrypted, bool coreSucceeded) {
  if (!encrypted) {
    // The job itself already printed one copy, so the capture is resent copies - 1 times: dmCopies
    // 3 sends it twice more, 1 or less sends it not at all.
    const int copies = pdevobj->pPublicDM->dmCopies;
    return SendCaptureCopies(pdevobj->hPrinter, r, copies > 1 ? copies - 1 : 0);
  }
  auto* job = static_cast<SecurePrintJob*>(r.securePrintJob);
  bool sent = false;
  // Each refusal sets a last error and leaves sent false; encryption is tried only after the core
  // EndDoc succeeded and the capture was flushed, since EncryptAndPrint reads the file by its
  // path.
  if (!job || job->key.empty()) {
    OutputDebugStringA("kvrend01: secure job not sent: no key arrived in the job's parameters");
    SetLastError(ERROR_ACCESS_DENIED);
  } else if (!job->encrypt) {
    OutputDebugStringA("kvrend01: secure job not sent: the encryption module is not available");
    SetLastError(ERROR_MOD_NOT_FOUND);
  } else if (coreSucceeded && FlushCapture(r)) {
    const std::u16string path = platform::FromAnsi(
        std::string_view(r.captureFilePath, strnlen(r.captureFilePath, sizeof r.captureFilePath)));
    sent = EncryptAndPrint(pdevobj->hPrinter, *job, path) != FALSE;
    if (!sent) OutputDebugStringA("kvrend01: secure job not sent: the encryption module failed");
  }
  // The secure job is destroyed on every path, sent or not.
  DestroySecurePrintJob(job);
  r.securePrintJob = nullptr;
  return sent;
}

}  // namespace

PerJobRecord* DocumentRecordOf(SURFOBJ* surface, bool needPublicDevmode) {
  if (!surface) return nullptr;
  const auto pdevobj = static_cast<PDEVOBJ>(surface->dhpdev);
  PerJobRecord* record = RecordOf(pdevobj);
  if (!record || (needPublicDevmode && !pdevobj->pPublicDM)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return record;
}

BOOL EndDocument(SURFOBJ* surface, FLONG flags) {
  PerJobRecord* record = DocumentRecordOf(surface, true);
  if (!record) return FALSE;
  if (!record->privateDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  PerJobRecord& r = *record;
  const auto pdevobj = static_cast<PDEVOBJ>(surface->dhpdev);
  const devmode::Record s = SettingsOf(record);

  // Usage is reported before the core EndDoc runs.
  ReportDocumentUsage(pdevobj, r);
  r.jobStorageState = 0;
  const auto core = reinterpret_cast<PFN_DrvEndDoc>(r.coreHooks[kHookEndDoc]);
  // Without a core hook the document counts as failed.
  BOOL result = core ? core(surface, flags) : FALSE;
  const bool coreSucceeded = result != FALSE;
  // What follows can only lower the result.
  if (!OpenWebPreview(pdevobj, r)) result = FALSE;

  const bool encrypted = r.securePrintAvailable == 1 && s.Get<"secureJobMode">() != 0;
  // With the suppression bit set the capture is left open; a later DecideCapture may send it from
  // the language switch.
  if (!(s.Get<"jobFlags">() & kJobFlagNoSpoolerOutput)) {
    if (r.captureActive && HasCapture(r)) {
      if (!SendCapture(pdevobj, r, encrypted, coreSucceeded)) result = FALSE;
      // The capture is closed and deleted after sending, whether the sending succeeded or not.
      EndCapture(r);
    } else if (encrypted) {
      // Nothing was sent in clear and nothing was captured: the job is lost.
      OutputDebugStringA("kvrend01: secure job not sent: the job could not be captured");
      result = FALSE;
    }
  }
  // A secure job left over when no capture was sent is destroyed here.
  if (auto* job = static_cast<SecurePrintJob*>(r.securePrintJob)) {
    DestroySecurePrintJob(job);
    r.securePrintJob = nullptr;
  }
  // Only a record in preview mode 1 ends its preview session at the end of the document.
  if (r.printPreview == 1) EndPreview(r);
  return result;
}

// Only the pointers and path are cleared, nothing is closed or deleted: the new record now owns
// these objects, and releasing them through the old one would free them twice.
void ForgetMovedDocumentObjects(PerJobRecord& old) {
  old.previewSession = nullptr;
  old.securePrintJob = nullptr;
  old.captureFile = nullptr;
  old.captureActive = 0;
  std::memset(old.captureFilePath, 0, sizeof old.captureFilePath);
}

// The capture file is closed and deleted first; a preview session is ended only if it was started,
// and any exception is swallowed because this runs during teardown.
void ReleaseDocumentObjects(PerJobRecord& record) {
  EndCapture(record);
  if (auto* job = static_cast<SecurePrintJob*>(record.securePrintJob)) {
    DestroySecurePrintJob(job);
    record.securePrintJob = nullptr;
  }
  if (auto* session = static_cast<PrintPreviewApp*>(record.previewSession)) {
    try {
      if (session->started) session->EndSession();
    } catch (...) {
    }
    DeleteObject(session);
    record.previewSession = nullptr;
  }
}

}  // namespace kv
