/*
 * Keeps a secure-print job's state across the document. CreateSecurePrintJob loads the encryption
 * module and resolves its EncryptFileAndPrint export. TakeSecurePrintKey moves the key out of the
 * spooler job's parameters one time. EncryptAndPrint hands a file path and the key to that export.
 * DestroySecurePrintJob unloads the module and overwrites the key before freeing the object. The
 * encrypt pointer stays null when the module or the export cannot be found, and printing then
 * answers FALSE.
 */
#include "frame/secure_print_job.h"

#include <vector>

#include "diagnostics/allocator.h"
#include "frame/driver_module.h"
#include "platform/modules.h"
#include "platform/print_jobs.h"

namespace kv {

namespace {

constexpr std::u16string_view kKeySwitch = u"/j=";
constexpr DWORD kMaxJobBlock = 1 << 20;

// The job's parameters, bounded by the block the spooler handed out.
std::u16string ParametersOf(const JOB_INFO_2W& info, const std::vector<BYTE>& block) {
  // The parameter pointer must point inside the block. The scan stops at the block's end, so text
  // without a terminator is cut there rather than read beyond it.
  if (!info.pParameters) return {};
  const auto* begin = reinterpret_cast<const char16_t*>(block.data());
  const auto* end = begin + block.size() / 2;
  const auto* p = info.pParameters;
  if (p < begin || p >= end) return {};
  const auto* q = p;
  while (q < end && *q) ++q;
  return std::u16string(p, q);
}

}  // namespace

SecurePrintJob* CreateSecurePrintJob(DWORD jobId) {
  SecurePrintJob* job = NewObject<SecurePrintJob>();
  if (!job) return nullptr;
  job->jobId = jobId;
  job->module = LoadDriverModule(kSecurePrintModule);
  if (job->module)
    job->encrypt =
        reinterpret_cast<EncryptFileAndPrintFn>(GetProcAddress(job->module, "EncryptFileAndPrint"));
  return job;
}

void DestroySecurePrintJob(SecurePrintJob*& job) {
  if (!job) return;
  if (job->module) FreeLibrary(job->module);
  // The key's characters are overwritten with zeros before its memory is released.
  job->key.assign(job->key.size(), u'\0');
  DeleteObject(job);
  job = nullptr;
}

void TakeSecurePrintKey(HANDLE printer, SecurePrintJob& job) {
  if (!job.key.empty() || !printer || job.jobId == 0) return;
  DWORD needed = 0;
  // With no buffer, this call only reports the size needed. A size below one JOB_INFO_2W or above
  // 1 MiB is refused.
  GetJobW(printer, job.jobId, 2, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_2W) || needed > kMaxJobBlock) return;
  std::vector<BYTE> block(needed);
  if (!GetJobW(printer, job.jobId, 2, block.data(), needed, &needed)) return;
  auto* info = reinterpret_cast<JOB_INFO_2W*>(block.data());
  std::u16string parameters = ParametersOf(*info, block);
  // For example, parameters "abc /j=XYZ" give the key "XYZ" and leave the parameters as "abc ".
  const size_t at = parameters.find(kKeySwitch);
  if (at == std::u16string::npos) return;
  job.key = parameters.substr(at + kKeySwitch.size());
  parameters.resize(at);
  // Only the parameters change: the rest is the spooler's own block.
  info->pParameters = parameters.data();
  // An unspecified position keeps SetJobW from moving the job in the queue.
  info->Position = JOB_POSITION_UNSPECIFIED;
  SetJobW(printer, job.jobId, 2, block.data(), 0);
}

BOOL EncryptAndPrint(HANDLE printer, const SecurePrintJob& job, std::u16string_view path) {
  if (!job.encrypt || job.key.empty()) return FALSE;
  // The copy gives the module a terminated string, which a string_view does not guarantee.
  const std::u16string file(path);
  return job.encrypt(printer, file.c_str(), job.key.c_str());
}

}  // namespace kv
