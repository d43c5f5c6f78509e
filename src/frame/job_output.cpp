/*
 * Sends the job's rendered bytes to the spooler and to the capture file. At the core's true-colour
 * query it decompresses the stored private settings into the per-job record and applies print
 * policies. It then reports whether the grayscale quality word turns true colour off, writing
 * changed settings back.
 */
#include "frame/job_output.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "frame/capture_file.h"
#include "frame/per_job_record.h"
#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/spooler.h"
#include "platform/win_errors.h"
#include "settings/print_policies.h"

namespace kv {

namespace {

constexpr uint32_t kJobFlagNoSpoolerOutput = 0x20;
constexpr std::size_t kGrayscaleWord = 14;

}  // namespace

HRESULT WriteJobBytes(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written) {
  PerJobRecord* record = RecordOf(pdevobj);
  if (!record || !pdevobj->pPublicDM || !record->privateDM) {
    if (written) *written = 0;
    return E_FAIL;
  }
  const auto s = SettingsOf(record);
  DWORD count = 0;
  bool reported = false;
  const bool encrypted = record->securePrintAvailable && s.Get<"secureJobMode">() != 0;
  if (!encrypted && !(s.Get<"jobFlags">() & kJobFlagNoSpoolerOutput)) {
    ::WritePrinter(pdevobj->hPrinter, buffer, size, &count);
    reported = true;
  }
  if (record->captureActive && HasCapture(*record)) {
    AppendToCapture(*record, buffer, size, &count);
    reported = true;
  }
  // Bytes held back on purpose (encrypted or switched off) count as taken.
  if (written) *written = reported ? count : size;
  return S_OK;
}

HRESULT AdjustTrueColour(PDEVOBJ pdevobj, BOOL* useTrueColour, BOOL* adjusted) {
  if (!pdevobj || !pdevobj->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  devmode::DevModeZLIB holder;
  bool ok = false;
  std::size_t length = 0;
  BYTE* working = holder.Decompress(static_cast<const BYTE*>(pdevobj->pOEMDM), kStoredSectionSize,
                                    &ok, &length);
  if (!working || !ok) {
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  if (PerJobRecord* record = RecordOf(pdevobj)) {
    std::memcpy(record->dmCopy, working, sizeof record->dmCopy);
    record->privateDM = record->dmCopy;
  }
  // A null adjusted pointer ends the call after the refresh, so policies are not applied and
  // S_FALSE is returned.
  if (!adjusted) return S_FALSE;

  const devmode::Record settings(working);
  const bool changed = ApplyPrintPolicies(pdevobj->hPrinter, settings);
  // A zero grayscale word means true colour. For example, passing TRUE when the word is set gives
  // FALSE, sets adjusted to TRUE and returns S_OK.
  const BOOL trueColour = settings.Get<"qualityOptions">(kGrayscaleWord) == 0 ? TRUE : FALSE;
  HRESULT result = S_FALSE;
  if (*useTrueColour != trueColour) {
    *useTrueColour = trueColour;
    *adjusted = TRUE;
    result = S_OK;
  }
  // The settings are written back to the core's section only when a policy changed them.
  if (changed)
    devmode::StoreWorkingForm(working, devmode::kWorkingFormSize,
                              static_cast<BYTE*>(pdevobj->pOEMDM), kStoredSectionSize);
  return result;
}

}  // namespace kv
