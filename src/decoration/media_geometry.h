// Media and page geometry fragments, written through the core's spool routine, in the form
// that takes the device object (and the settings): media type in the device's own spelling,
// scale value, custom paper size, image shift, fold adjustments and the last-page flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "platform/oem.h"

namespace kv {

void WriteMediaType(PDEVOBJ pdevobj);
// 1, or 0 with ERROR_INVALID_DATA without settings.
int WriteScaleValue(PDEVOBJ pdevobj, const devmode::Record& settings);
// 1 when written; 0 otherwise (with ERROR_INVALID_DATA without settings).
int WriteCustomPaperSize(PDEVOBJ pdevobj, const devmode::Record& settings);
void WriteImageShift(PDEVOBJ pdevobj, const devmode::Record& settings);
bool HasFoldAdjustments(PDEVOBJ pdevobj);
void WriteFoldAdjustments(PDEVOBJ pdevobj, const devmode::Record& settings);
// 1 when the spool routine reports the bytes written.
int WriteLastPageFlag(const PerJobRecord* record, PDEVOBJ pdevobj);

// floor(x) when the first decimal digit of x is below 4, else ceil(x); nothing when x is not
// finite or the result does not fit an int.
std::optional<int> RoundPoints(double x);
// The user-defined media names the device reported; empty when there are none.
std::vector<std::u16string> UserDefinedMedia(HANDLE printer);
// A PostScript string body of at most maxBytes: "\", "(" and ")" get a backslash, and a cut
// never splits an escape or a character.
std::string PsStringBody(std::string_view utf8, std::size_t maxBytes);

}  // namespace kv
