// Media and page geometry texts as the wide-format and finishing printers parse them.
// Trailing blanks are part of the text.
#pragma once

#include <string_view>

namespace kv::fragments {

// Written just before each MediaType request; the escaped name goes between kMediaTypeStart and
// kMediaTypeEnd.
inline constexpr std::string_view kDeferredMedia =
    "<</DeferredMediaSelection true>> setpagedevice\r\n";
inline constexpr std::string_view kMediaTypeStart = "<</ManualFeed false /MediaType (";
inline constexpr std::string_view kMediaTypeEnd = ")>> setpagedevice\r\n";

// These are printf formats: kScaleValue takes one int, and kCustomSize takes two, width first,
// then height.
inline constexpr const char* kScaleValue = "/vxicdscalevalue %d def\r\n";
inline constexpr const char* kCustomSize = "/vxcustomwidth %d def\r\n /vxcustomheight %d def\r\n";

// Both end with a blank after the line break.
inline constexpr std::string_view kLastPageTrue = "/VXLastPage true def\r\n ";
inline constexpr std::string_view kLastPageFalse = "/VXLastPage false def\r\n ";

// A fold line is the start text, a signed number, kFoldEnd and then its tail; the second tail adds
// an extra newline.
inline constexpr std::string_view kFold1 = "<</MediaProcessingAdjustment (FLD01:";
inline constexpr std::string_view kFold2 = "<</MediaProcessingAdjustment (FLD02:";
inline constexpr std::string_view kFoldEnd = ") >> setpagedevice";
inline constexpr std::string_view kFold1Tail = "\r\n";
inline constexpr std::string_view kFold2Tail = "\r\n\n";

// kShiftFront ends in a blank and kShiftBack does not; the leading blank of kShiftBackDetails
// makes up for it, so both sides give the same spacing.
inline constexpr std::string_view kShiftFront = "<</ImageShiftFront true ";
inline constexpr std::string_view kShiftBack = "<</ImageShiftBack true";
inline constexpr std::string_view kShiftDetails = "/ImageShiftDetails ";
inline constexpr std::string_view kShiftBackDetails = " /ImageShiftDetails ";
// An X text opens the inner dictionary; the Y texts come in two forms, one to follow X and one to
// open the dictionary itself.
inline constexpr std::string_view kShiftFrontX = "<</ShiftFrontX ";
inline constexpr std::string_view kShiftFrontYAfterX = " /ShiftFrontY ";
inline constexpr std::string_view kShiftFrontYFirst = "<</ShiftFrontY ";
inline constexpr std::string_view kShiftBackX = "<</ShiftBackX ";
inline constexpr std::string_view kShiftBackYAfterX = " /ShiftBackY ";
inline constexpr std::string_view kShiftBackYFirst = "<</ShiftBackY ";
inline constexpr std::string_view kReduceToFitOn = " /ShiftReduceToFit true";
inline constexpr std::string_view kReduceToFitOff = " /ShiftReduceToFit false";
// Closes the inner and the outer dictionary together.
inline constexpr std::string_view kShiftEnd = " /Type 8 >> >> setpagedevice ";

}  // namespace kv::fragments
