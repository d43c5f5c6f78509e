/*
 * Records per-document facts in the job record: the job id, the document name cut to 255 units,
 * the stored-job names, and the spool data type, as 2 for RAW and 1 otherwise. The data type is
 * looked up once, while the record still holds 0, from the spooler's job or else the printer's
 * default. RecordPageFacts fills a required job PIN from the spooler job when none is set yet.
 */
#include "frame/document_facts.h"

#include <vector>

#include "frame/per_job_record.h"
#include "jobstream/job_parameters.h"
#include "jobstream/spooler_job.h"
#include "jobstream/stored_job_names.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr uint32_t kDatatypeOther = 1;
constexpr uint32_t kDatatypeRaw = 2;
constexpr size_t kDocumentNameChars = 255;

uint32_t DatatypeKind(std::u16string_view datatype) {
  return platform::EqualsIgnoreCase(datatype, u"RAW") ? kDatatypeRaw : kDatatypeOther;
}

// The job's data type; when the spooler has no record of it, the printer's default.
uint32_t SpoolDatatype(HANDLE printer, DWORD jobId) {
  DWORD needed = 0;
  // A size query that succeeds or reports a needed size means the spooler knows the job, so its
  // own data type is read; otherwise the printer's default data type from info level 2 is used.
  if (GetJobW(printer, jobId, 2, nullptr, 0, &needed) || needed != 0) {
    SpoolerJob job;
    return job.Read(printer, jobId) ? DatatypeKind(job.Datatype()) : kDatatypeOther;
  }
  std::vector<BYTE> info;
  // A block too small for PRINTER_INFO_2W is not read at all.
  if (!ReadPrinterInfo(printer, 2, &info) || info.size() < sizeof(PRINTER_INFO_2W))
    return kDatatypeOther;
  const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  return DatatypeKind(StringIn(info, printerInfo->pDatatype));
}

}  // namespace

void RecordDocumentFacts(PDEVOBJ pdevobj, const WCHAR* documentName, DWORD jobId) {
  PerJobRecord* record = RecordOf(pdevobj);
  if (!record) return;
  if (jobId) record->jobId = jobId;
  if (documentName) {
    // At most 255 units are copied and a zero follows, so documentName needs room for 256.
    const size_t n = platform::BoundedLength(documentName, kDocumentNameChars);
    std::copy_n(documentName, n, record->documentName);
    record->documentName[n] = 0;
  }
  PrepareStoredJobNames(pdevobj, *record, SettingsOf(record), documentName);
  // The lookup happens only while the type is still 0, so each record asks the spooler once.
  if (record->spoolDatatype == 0 && pdevobj->hPrinter)
    record->spoolDatatype = SpoolDatatype(pdevobj->hPrinter, record->jobId);
}

void RecordPageFacts(PDEVOBJ pdevobj) {
  PerJobRecord* record = RecordOf(pdevobj);
  const devmode::Record settings = SettingsOf(record);
  if (!record || !settings.bytes()) return;
  // A PIN is fetched only when none is set (negative), one is required (1) and the job id is
  // known; without a printer handle -1 is stored.
  if (settings.Get<"jobPin">() >= 0 || settings.Get<"jobPinRequired">() != 1 || record->jobId == 0)
    return;
  settings.Set<"jobPin">(pdevobj->hPrinter ? PinFromJob(pdevobj->hPrinter, record->jobId) : -1);
}

}  // namespace kv
