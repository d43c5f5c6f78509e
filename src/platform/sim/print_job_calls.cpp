/*
 * Reads and changes one spooled job of the simulated spooler. FindJob turns a printer handle into
 * its printer, then looks the job up in that printer's queue, keyed first by printer name and then
 * by job id. GetJobW packs the job as level 2 info through PackInfo; SetJobW either applies a
 * control command at level 0 or overwrites the job's text fields, priority and position from a
 * JOB_INFO_2W at level 2. Both hold the machine lock from before the lookup until they return, so
 * the job pointer stays valid while in use.
 */
#include "platform/last_error.h"
#include "platform/print_jobs.h"
#include "platform/sim/info_packer.h"
#include "platform/sim/printer_handles.h"

namespace {

// Sets owner even when the job is missing, so callers can tell a bad handle (owner null) from an
// unknown job (owner set, result null); a printer with no queue entry yet has no jobs.
sim::JobConfig* FindJob(HANDLE printer, DWORD jobId, const sim::Printer** owner) {
  const sim::Printer* p = sim::PrinterOfHandle(printer);
  *owner = p;
  if (!p) return nullptr;
  auto& jobs = sim::machine().Spooler().jobs;
  auto queue = jobs.find(p->config.name);
  if (queue == jobs.end()) return nullptr;
  auto it = queue->second.find(jobId);
  return it == queue->second.end() ? nullptr : &it->second;
}

std::u16string TextOf(LPCWSTR s) {
  return std::u16string(platform::View(s));
}

}  // namespace

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  const sim::Printer* p = nullptr;
  const sim::JobConfig* job = FindJob(printer, jobId, &p);
  // Checks run handle, then level, then job, so an unknown job asked for at level 1 reports
  // ERROR_INVALID_LEVEL.
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!job) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return sim::PackInfo<JOB_INFO_2W>(buffer, size, needed,
                                    [&](JOB_INFO_2W& i, sim::InfoStrings& str) {
                                      // JobId comes from the argument, which equals the key the
                                      // job was found under.
                                      i.JobId = jobId;
                                      // Printer name and driver name come from the printer's
                                      // configuration, not from the job.
                                      str(&i.pPrinterName, sim::PrinterFullName(p->config));
                                      str(&i.pMachineName, job->machineName);
                                      str(&i.pUserName, job->userName);
                                      str(&i.pDocument, job->document);
                                      str(&i.pNotifyName, job->notifyName);
                                      str(&i.pDatatype, job->datatype);
                                      str(&i.pPrintProcessor, job->printProcessor);
                                      str(&i.pParameters, job->parameters);
                                      str(&i.pDriverName, p->config.driverName);
                                      str(&i.pStatus, job->statusText);
                                      i.Status = job->status;
                                      i.Priority = job->priority;
                                      i.Position = job->position;
                                      i.TotalPages = job->totalPages;
                                      i.Size = job->size;
                                      i.Submitted = job->submitted;
                                      i.Time = job->time;
                                      i.PagesPrinted = job->pagesPrinted;
                                    });
}

BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE info, DWORD command) {
  auto guard = sim::machine().lock();
  const sim::Printer* p = nullptr;
  sim::JobConfig* job = FindJob(printer, jobId, &p);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Here the job is checked before the level, unlike GetJobW: an unknown job at level 3 reports
  // ERROR_INVALID_PARAMETER.
  if (!job) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Level 0 ignores info; pause and resume flip only the paused bit, and cancel only marks the job
  // deleting, leaving it in the queue.
  if (level == 0) {
    switch (command) {
      case JOB_CONTROL_PAUSE:
        job->status |= JOB_STATUS_PAUSED;
        return TRUE;
      case JOB_CONTROL_RESUME:
        job->status &= ~JOB_STATUS_PAUSED;
        return TRUE;
      case JOB_CONTROL_CANCEL:
        job->status |= JOB_STATUS_DELETING;
        return TRUE;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Level 2 needs a structure and a zero command.
  if (!info || command != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only user, document, notify name, datatype, parameters, status text, priority and position are
  // taken; machine name, print processor, status bits, page counts and times in the structure are
  // ignored.
  const auto* i = reinterpret_cast<const JOB_INFO_2W*>(info);
  job->userName = TextOf(i->pUserName);
  job->document = TextOf(i->pDocument);
  job->notifyName = TextOf(i->pNotifyName);
  job->datatype = TextOf(i->pDatatype);
  job->parameters = TextOf(i->pParameters);
  job->statusText = TextOf(i->pStatus);
  job->priority = i->Priority;
  // JOB_POSITION_UNSPECIFIED keeps the job's current position.
  if (i->Position != JOB_POSITION_UNSPECIFIED) job->position = i->Position;
  return TRUE;
}
