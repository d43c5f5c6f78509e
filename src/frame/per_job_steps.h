// The steps EnablePDEV runs on a new record and the job's working settings S, in order: the
// XML helper configuration's manual duplex, the completion of S, the feature flags, and the
// main pass (with its geometry).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "jobstream/render_common.h"
#include "platform/gdi.h"
#include "platform/oem.h"

namespace kv {

struct EnableJob {
  PDEVOBJ pdevobj;
  PerJobRecord& record;
  devmode::Record settings;
  GDIINFO* gdiInfo;  // null when the core's block is missing or too small
  DEVINFO* devInfo;
  const DRVENABLEDATA* coreTable;
  bool managedPrinter;  // the queue's QuillonPrinter value, read once per EnablePDEV
  std::optional<std::u16string> xmlFileUsed;  // feature VXXMLFileUsed, read once per EnablePDEV
};

void ApplyXmlManualDuplex(EnableJob& job);  // step A
void CompleteSettings(EnableJob& job);      // step B
void ReadFeatureFlags(EnableJob& job);      // step C
bool RunMainPass(EnableJob& job);           // step D; false fails the job

// Geometry of the main pass.
void ApplyGeometry(EnableJob& job);
void ApplyBorderlessForm(EnableJob& job);
void RaiseColourCount(EnableJob& job);

// "2159_3556" gives 2159 and 3556; a missing or unreadable number gives 0.
std::array<int32_t, 2> ParseCustomRange(std::u16string_view option);

// Keyword lists of the table matches; the index of a match is the value stored.
namespace keywords {
inline constexpr std::u16string_view kPrinterCodes[] = {
    u"MODEL_NOT_NEEDED", u"MODEL_VX_A", u"MODEL_VX_B", u"MODEL_VX_C",
    u"MODEL_VX_D",       u"MODEL_VX_E", u"MODEL_VX_F"};
inline constexpr std::u16string_view kColorModes[] = {u"INVALID_COLOR_MODE", u"MONOCHROME_MODE",
                                                      u"COLOR_MODE"};
inline constexpr std::u16string_view kPdlTypes[] = {u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6",
                                                    u"PDL_PS",      u"PDL_PCL3", u"PDL_VXGL2"};
inline constexpr std::u16string_view kResolutions[] = {
    u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI", u"PDM_1200DPI"};
inline constexpr std::u16string_view kJobAccounting[] = {
    u"INVALID_VXJOBACCT",           u"VXJOBACCT_JOBACNT",           u"VXJOBACCT_TIMESTAMP",
    u"VXJOBACCT_JOBACNT_TIMESTAMP", u"VXJOBACCT_JOBACNT_COLORAUTH", u"VXJOBACCT_JOBACNT_GROUPNAME"};
inline constexpr std::u16string_view kPjlEncodings[] = {
    u"INVALID_VXENCODING", u"UTF8", u"7bitEncoding", u"8bitEncoding", u"UTF8Subset"};
inline constexpr std::u16string_view kPosterOptions[] = {u"POSTER_2", u"POSTER_3", u"POSTER_4",
                                                         u"POSTER_5"};
inline constexpr std::u16string_view kInstalled[] = {u"INSTALLED", u"TRUE"};
inline constexpr std::u16string_view kNotInstalled[] = {u"NOTINSTALLED", u"FALSE"};
}  // namespace keywords

}  // namespace kv
