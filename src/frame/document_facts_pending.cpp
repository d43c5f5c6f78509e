// Pending: the job id, the document name and the spool data type, until the job facts of the
// PJL job header land (with the stored-job names).
#include <cstring>
#include <string>
#include <vector>

#include "frame/document_facts.h"
#include "platform/print_jobs.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

// 2 when the data type is "RAW" (any case), else 1.
uint32_t DatatypeKind(std::u16string_view type) {
  return platform::EqualsIgnoreCase(type, u"RAW") ? 2 : 1;
}

}  // namespace

void RecordDocumentFacts(PDEVOBJ pdevobj, PerJobRecord& record, LPCWSTR documentName, DWORD jobId) {
  if (jobId != 0) record.jobId = jobId;
  if (documentName) {
    const std::u16string_view name(documentName, platform::BoundedLength(documentName, 255));
    std::memset(record.documentName, 0, sizeof record.documentName);
    std::memcpy(record.documentName, name.data(), name.size() * 2);
  }
  if (record.spoolDatatype != 0 || !pdevobj->hPrinter) return;
  record.spoolDatatype = 1;
  DWORD needed = 0;
  GetJobW(pdevobj->hPrinter, record.jobId, 2, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_2W) || needed > (1u << 20)) return;
  std::vector<BYTE> block(needed);
  if (!GetJobW(pdevobj->hPrinter, record.jobId, 2, block.data(), needed, &needed)) return;
  const auto* info = reinterpret_cast<const JOB_INFO_2W*>(block.data());
  const auto* begin = reinterpret_cast<const char16_t*>(block.data());
  const auto* end = begin + block.size() / 2;
  if (info->pDatatype < begin || info->pDatatype >= end) return;
  const char16_t* p = info->pDatatype;
  const char16_t* q = p;
  while (q < end && *q) ++q;
  record.spoolDatatype = DatatypeKind(std::u16string_view(p, q - p));
}

}  // namespace kv
