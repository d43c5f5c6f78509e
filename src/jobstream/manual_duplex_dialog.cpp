// The manual-duplex dialog through the maker's dialog component, and the dialog data of the
// stored-job record.
#include "jobstream/manual_duplex_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "jobstream/document_setup.h"
#include "jobstream/duplex_rules.h"
#include "platform/ansi_text.h"
#include "platform/environment_vars.h"
#include "platform/modules.h"
#include "platform/print_jobs.h"
#include "platform/system_info.h"
#include "platform/version.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// Dialog record offsets.
constexpr std::size_t kStringModulePath = 0;
// Each of the three paths spans kPathChars wide units, 512 bytes, at offsets 0, 512 and 1024.
constexpr std::size_t kHelpReference = 512;
constexpr std::size_t kRulesModulePath = 1024;
constexpr std::size_t kPathChars = 256;
// Six DWORDs, three steps of two words each, fill 1536 to 1559, just below kManualDuplexOn.
constexpr std::size_t kSteps = 1536;
constexpr std::size_t kManualDuplexOn = 1560;
constexpr std::size_t kModal = 1564;
constexpr std::size_t kEvenFirst = 1568;
// Holds the printer handle as a pointer-sized integer.
constexpr std::size_t kPrinterHandle = 1576;
constexpr std::size_t kLastF = 1584;

// Escape input offsets.
constexpr std::size_t kInManualDuplex = 28;
// A 16-bit orientation value.
constexpr std::size_t kInOrientation = 32;
constexpr std::size_t kInSecondPass = 40;
constexpr std::size_t kInRequest = 44;
constexpr std::size_t kInInfoA = 52;
constexpr std::size_t kInSimplexMultipage = 56;

constexpr DWORD kDisplayMode = 1;
constexpr std::size_t kComputerNameBytes = 256;
constexpr std::size_t kEnvironmentChars = 256;

using DisplayDialogFunction = BOOL (*)(const BYTE* record, DWORD mode, HMODULE module);

DWORD LoadU32(const BYTE* at) {
  DWORD v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
void StoreU32(BYTE* at, DWORD v) {
  std::memcpy(at, &v, sizeof v);
}

// Checks whether SESSIONNAME contains "ICA". A missing variable (0) or one too long for the buffer
// (n >= 256) counts as no ICA session.
bool SessionIsIca() {
  WCHAR value[kEnvironmentChars] = {};
  const DWORD n = GetEnvironmentVariableW(u"SESSIONNAME", value, kEnvironmentChars);
  if (n == 0 || n >= kEnvironmentChars) return false;
  return std::u16string_view(value, n).find(u"ICA") != std::u16string_view::npos;
}

// Requires an exact major and minor version match; a failed GetVersionExW counts as no match.
bool PlatformIs(DWORD major, DWORD minor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) && info.dwMajorVersion == major && info.dwMinorVersion == minor;
}

std::u16string ComputerName() {
  char name[kComputerNameBytes] = {};
  DWORD size = sizeof name;
  // On failure the name is empty, which no machine name in the job matches.
  if (!GetComputerNameA(name, &size)) return {};
  return platform::FromAnsi(std::string_view(name, strnlen(name, sizeof name)));
}

// The spooler's own level-2 block of the job, as the spooler keeps it.
bool ReadSpoolerJob(HANDLE printer, DWORD jobId, std::vector<BYTE>* block) {
  // The first GetJobW, given no buffer, must fail and report the needed size. Sizes below
  // JOB_INFO_2W or above kMaxValueBytes are rejected. The string pointers GetJobW returns point
  // inside the block.
  DWORD needed = 0;
  if (!printer || GetJobW(printer, jobId, 2, nullptr, 0, &needed) || needed < sizeof(JOB_INFO_2W) ||
      needed > kMaxValueBytes)
    return false;
  block->assign(needed, 0);
  return GetJobW(printer, jobId, 2, block->data(), needed, &needed) != FALSE;
}

std::u16string_view Parameters(const std::vector<BYTE>& block) {
  const auto* info = reinterpret_cast<const JOB_INFO_2W*>(block.data());
  return StringIn(block, info->pParameters);
}

// Writes the job back with only its parameters changed.
bool WriteParameters(HANDLE printer, DWORD jobId, std::vector<BYTE>& block,
                     const std::u16string& parameters) {
  // pParameters points into `parameters`, which must outlive the SetJobW call.
  // JOB_POSITION_UNSPECIFIED keeps the job's place in the queue, and the other fields go back as
  // they were read.
  auto* info = reinterpret_cast<JOB_INFO_2W*>(block.data());
  info->pParameters = const_cast<LPWSTR>(parameters.c_str());
  info->Position = JOB_POSITION_UNSPECIFIED;
  return SetJobW(printer, jobId, 2, block.data(), 0) != FALSE;
}

// A component's full path among the driver's dependent files; empty when it is not there.
std::u16string DriverComponentPath(HANDLE printer, LPCWSTR key, LPCWSTR fallback) {
  const std::u16string name = CVXCommon::ReadComponentFile(printer, key, fallback, kPathChars);
  std::u16string path;
  if (name.empty() || !CVXCommon::FindDriverFile(printer, name.c_str(), &path)) return {};
  // The path must contain a backslash and be shorter than 256 units, so it fits StorePath with a
  // terminator.
  if (path.find(u'\\') == std::u16string::npos || path.size() >= kPathChars) return {};
  return path;
}

void StorePath(BYTE* record, std::size_t offset, const std::u16string& path) {
  // The 512 bytes are cleared first, and at most 255 units are copied, so the path stays
  // terminated.
  const std::size_t n = std::min(path.size(), kPathChars - 1);
  std::memset(record + offset, 0, kPathChars * sizeof(WCHAR));
  std::memcpy(record + offset, path.data(), n * sizeof(WCHAR));
}

// Shows the dialog; true when the component answered that it unloads itself.
bool ShowDialog(BYTE* record, HANDLE printer, HMODULE component) {
  // The five step words after the first (offsets 1540 to 1556) must all be nonzero; the caller
  // checks the first word itself.
  for (std::size_t at = kSteps + 4; at <= kSteps + 20; at += 4)
    if (LoadU32(record + at) == 0) return false;
  const auto handle = reinterpret_cast<std::uintptr_t>(printer);
  std::memcpy(record + kPrinterHandle, &handle, sizeof handle);
  StorePath(record, kStringModulePath,
            DriverComponentPath(printer, u"Component_R_B", u"KVSTRS01.DLL"));
  StorePath(record, kRulesModulePath,
            DriverComponentPath(printer, u"Component_R_A", u"KVUSER01.DLL"));
  StorePath(record, kHelpReference, {});
  const auto display =
      reinterpret_cast<DisplayDialogFunction>(GetProcAddress(component, "BDisplayDialog"));
  if (!display) return false;
  // The component receives a copy of the record, so nothing it writes reaches the caller's record.
  std::vector<BYTE> copy(record, record + kDialogRecordBytes);
  return display(copy.data(), kDisplayMode, component) == 1;
}

// Removes the first marker from the job's parameters and writes the job back; the text around
// the marker stays.
void RemoveShownMarker(HANDLE printer, DWORD jobId, std::vector<BYTE>& block) {
  std::u16string parameters(Parameters(block));
  const std::u16string_view marker = kDialogShownMarker;
  const std::size_t at = parameters.find(marker);
  if (at == std::u16string::npos) return;
  parameters.erase(at, marker.size());
  WriteParameters(printer, jobId, block, parameters);
}

}  // namespace

// The step words, the on flag and kLastF are cleared before the early return, so a disabled manual
// duplex leaves them zero. The pair index is faceUp*2 + rotate; a face-up rotated job uses pair 3,
// so step 1 reads elements 14 and 15.
void FillManualDuplexDialogRecord(BYTE* d, bool rotate, const PerJobRecord& r,
                                  const devmode::Record& s) {
  if (!d) return;
  std::memset(d + kSteps, 0, 6 * sizeof(DWORD));
  StoreU32(d + kManualDuplexOn, 0);
  StoreU32(d + kLastF, 0);
  if (!s.bytes() || !(s.Get<"manualDuplex">() == 1 || r.manualDuplexActive == 1)) return;
  StoreU32(d + kManualDuplexOn, 1);
  StoreU32(d + kModal, r.manualDuplexDialogModal);
  StoreU32(d + kEvenFirst, r.manualDuplexEvenFirst);
  const bool faceUp = s.Get<"faceUpOutput">() == 1 || s.Get<"faceUpOutput2">() != 0;
  const std::size_t pair = (faceUp ? 2 : 0) + (rotate ? 1 : 0);
  for (std::size_t step = 0; step < 3; ++step) {
    StoreU32(d + kSteps + step * 8, s.Get<"manualDuplexSteps">(step * 8 + pair * 2));
    StoreU32(d + kSteps + step * 8 + 4, s.Get<"manualDuplexSteps">(step * 8 + pair * 2 + 1));
  }
}

int RunManualDuplexDialogStep(PerJobRecord& r, const devmode::Record& s, HANDLE printer,
                              BYTE* input) {
  // Every path returns 1; the result never reports whether the dialog was shown.
  if (!input || !s.bytes()) return 1;
  std::vector<BYTE> d(kDialogRecordBytes, 0);
  uint16_t orientation;
  std::memcpy(&orientation, input + kInOrientation, sizeof orientation);
  r.orientation = orientation;
  const bool secondPass = LoadU32(input + kInSecondPass) != 0;
  // The second pass clears the pending flag before the raw or text check, so the flag is cleared
  // even for raw jobs.
  if (secondPass) r.manualDuplexPending = 0;
  if (CVXCommon::IsRawOrTextJob(printer, r.jobId)) return 1;

  // The request is withdrawn when the job came from another machine (a leading "\\" is stripped
  // from its name), when the job carries the shown marker (the marker is also removed), or in an
  // ICA session.
  if (LoadU32(input + kInRequest) != 0) {
    const std::u16string computer = ComputerName();
    std::vector<BYTE> job;
    if (ReadSpoolerJob(printer, r.jobId, &job)) {
      const auto* info = reinterpret_cast<const JOB_INFO_2W*>(job.data());
      std::u16string_view machine = StringIn(job, info->pMachineName);
      if (machine.substr(0, 2) == u"\\\\") machine.remove_prefix(2);
      if (!platform::EqualsIgnoreCase(machine, computer)) StoreU32(input + kInRequest, 0);
      if (Parameters(job).find(kDialogShownMarker) != std::u16string_view::npos) {
        RemoveShownMarker(printer, r.jobId, job);
        StoreU32(input + kInRequest, 0);
      }
    }
    if (SessionIsIca()) StoreU32(input + kInRequest, 0);
  }

  // The dialog needs manual duplex on and a request still standing; a modal dialog also waits for
  // the second pass.
  if (LoadU32(input + kInManualDuplex) == 0 || LoadU32(input + kInRequest) == 0 ||
      (r.manualDuplexDialogModal != 0 && !secondPass))
    return 1;
  // Written back into the caller's input, so the same request does not show the dialog again.
  StoreU32(input + kInRequest, 0);

  // Only the driver's own component, by its full path.
  const std::u16string path = DriverComponentPath(printer, u"Component_F_E", u"KVEVNT01.DLL");
  if (path.empty()) return 1;
  HMODULE component = LoadLibraryW(path.c_str());
  if (!component) return 1;
  const bool rotate = r.manualDuplexRotate != 0 && DialogRotation(r, s);
  FillManualDuplexDialogRecord(d.data(), rotate, r, s);
  bool unloadsItself = false;
  // No dialog is shown when the first step word is zero.
  if (LoadU32(d.data() + kSteps) != 0) unloadsItself = ShowDialog(d.data(), printer, component);
  if (!unloadsItself) FreeLibrary(component);
  return 1;
}

bool MarkRemoteSessionJob(HANDLE printer, DWORD jobId) {
  // Acts only in a remote session on platform 5.2. It returns true whenever those hold, even if
  // reading or writing the job fails.
  if (GetSystemMetrics(SM_REMOTESESSION) == 0 || !PlatformIs(5, 2)) return false;
  std::vector<BYTE> job;
  if (ReadSpoolerJob(printer, jobId, &job)) {
    const std::u16string_view old = Parameters(job);
    // The marker is prepended only when the parameters do not already start with it.
    if (old.rfind(kDialogShownMarker, 0) != 0)
      WriteParameters(printer, jobId, job, kDialogShownMarker + std::u16string(old));
  }
  return true;
}

void FillStoredJobDialogData(BYTE* record, std::size_t recordSize, PerJobRecord& r,
                             const devmode::Record& s, HANDLE printer, const BYTE* input,
                             std::size_t inputSize) {
  const bool emf = ReadPrinterDword(printer, nullptr, u"EmfDespoolingSetting").value_or(0) != 0;
  const bool ica = SessionIsIca();
  // The job id comes from the first input DWORD when at least 4 bytes were given; otherwise it
  // comes from the record.
  const DWORD jobId = input && inputSize >= sizeof(DWORD) ? LoadU32(input) : r.jobId;
  // Marking happens before the record checks, so a job can be marked even when no dialog data is
  // filled.
  const bool marked = MarkRemoteSessionJob(printer, jobId);
  if (!record || recordSize < kStoredJobDialogOffset + kDialogRecordBytes || !s.bytes()) return;
  if (r.manualDuplexDialogModal != 0) return;
  // Remote means remoteConnection is 1 and either EMF despooling is set or the platform is 5.1.
  const bool remote = s.Get<"remoteConnection">() == 1 && (emf || PlatformIs(5, 1));
  if (!(remote || ica || marked)) return;
  const bool rotate = r.manualDuplexRotate != 0 && DialogRotation(r, s);
  FillManualDuplexDialogRecord(record + kStoredJobDialogOffset, rotate, r, s);
}

int HandleManualDuplexEscape(PDEVOBJ pdevobj, PerJobRecord& r, const devmode::Record& s,
                             BYTE* input, std::size_t inputSize) {
  // The input must hold at least kStateInputBytes; the dialog step runs only when it is exactly
  // kDialogInputBytes.
  if (!pdevobj || !s.bytes() || !input || inputSize < kStateInputBytes) return 1;
  s.Set<"manualDuplex">(LoadU32(input + kInManualDuplex));
  r.manualDuplexInfoA = LoadU32(input + kInInfoA);
  r.simplexMultipage = LoadU32(input + kInSimplexMultipage);
  if (inputSize == kDialogInputBytes) RunManualDuplexDialogStep(r, s, pdevobj->hPrinter, input);
  // Writes either the rotated N-up definition or the plain procedure definition, depending on
  // whether the first half needs rotating.
  if (NeedsFirstHalfRotate(pdevobj, r, s))
    WriteRotatedNupDefinition(pdevobj, r, s, JobPortKind(pdevobj, r));
  else
    WriteNupProcedureDefinition(pdevobj, r, s);
  return 1;
}

}  // namespace kv
