// The manual-duplex dialog: the record handed to the maker's dialog component, the dialog step
// of private escape 3882, the dialog data of the stored-job record (escape 3900) and the marker
// a remote session leaves in the job's parameters.
#pragma once

#include <cstddef>

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

inline constexpr std::size_t kDialogRecordBytes = 1592;
inline constexpr std::size_t kDialogInputBytes = 64;  // the escape input the step reads
inline constexpr std::size_t kStateInputBytes = 60;   // the escape input the state needs
inline constexpr std::size_t kStoredJobDialogOffset = 104;
inline constexpr const char16_t* kDialogShownMarker = u"/d= MDDisplayed";

// The F fields of a dialog record of kDialogRecordBytes.
void FillManualDuplexDialogRecord(BYTE* record, bool rotate, const PerJobRecord& r,
                                  const devmode::Record& s);

// The dialog step for a kDialogInputBytes input (offset 44, the request, is cleared when taken);
// always 1.
int RunManualDuplexDialogStep(PerJobRecord& r, const devmode::Record& s, HANDLE printer,
                              BYTE* input);

// Fills the dialog data at kStoredJobDialogOffset of a stored-job record of recordSize bytes,
// only when the record holds it whole. The input's first 32-bit value is the job id.
void FillStoredJobDialogData(BYTE* record, std::size_t recordSize, PerJobRecord& r,
                             const devmode::Record& s, HANDLE printer, const BYTE* input,
                             std::size_t inputSize);

// In a remote session on platform 5.2: puts the marker in front of the job's parameters (once)
// and answers true.
bool MarkRemoteSessionJob(HANDLE printer, DWORD jobId);

// Private escape 3882: the manual-duplex state from an input of at least kStateInputBytes, the
// dialog step for exactly kDialogInputBytes, then the N-up definition the job needs now. An
// input too short changes and writes nothing. Answers 1.
int HandleManualDuplexEscape(PDEVOBJ pdevobj, PerJobRecord& r, const devmode::Record& s,
                             BYTE* input, std::size_t inputSize);

}  // namespace kv
