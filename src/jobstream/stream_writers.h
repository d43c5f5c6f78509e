// The writers the injection dispatcher calls at their places in the stream, one named function
// each; each family's bodies live in a file of its own.
#pragma once

#include <string_view>

#include "jobstream/injection_context.h"

namespace kv {

// PJL job header.
void WritePjlJobHeaderStart(InjectionContext& ctx);  // universal exit and PJL start
void WritePjlJobNameLine(InjectionContext& ctx);
void WritePjlStringCodeSet(InjectionContext& ctx);
void WritePjlCommentLines(InjectionContext& ctx);
void WritePjlBornOnDate(InjectionContext& ctx);
void WritePjlUserAndJobName(InjectionContext& ctx);
void WritePjlManualDuplex(InjectionContext& ctx);
void WritePjlUsageLine(InjectionContext& ctx, std::u16string_view option);  // route C
void WritePjlColorMode(InjectionContext& ctx);
void WritePjlBinding(InjectionContext& ctx);
void WritePjlMediaWidthSensor(InjectionContext& ctx);
void WritePjlMultiPage(InjectionContext& ctx);
void WritePjlPresetFile(InjectionContext& ctx);

// Job accounting and user groups.
void WriteJobAccountingLines(InjectionContext& ctx);
void WriteUserGroupLines(InjectionContext& ctx);

// Job storage.
void RefreshInstalledOptions(InjectionContext& ctx);
bool JobStorageCheckPasses(InjectionContext& ctx);
void WriteJobStorageLines(InjectionContext& ctx);

// Document setup and N-up.
void WriteHeaderComments(InjectionContext& ctx);
void WriteNupComment(InjectionContext& ctx);
void WriteRotatedNupDefinition(InjectionContext& ctx);
int WriteFrameFlag(InjectionContext& ctx);  // its yield becomes the Command result
void WritePageRotation180(InjectionContext& ctx);

// Finishing.
void WriteFinishingDetails(InjectionContext& ctx);  // staple and punch dictionaries
void WriteFinishingNoneBlocks(InjectionContext& ctx);

// Duplex, collation and manual duplex.
void WriteTumble(InjectionContext& ctx);
void WriteDuplex(InjectionContext& ctx);
void WriteCollate(InjectionContext& ctx);
bool NeedsFirstHalfRotate(InjectionContext& ctx);

// Watermarks.
int WriteWatermarkProcset(InjectionContext& ctx);  // its yield becomes the Command result
// 1 when it wrote the page's draw line itself.
int WriteWatermarkPlacement(InjectionContext& ctx, bool portrait);

// Media and page geometry.
void WriteMediaType(InjectionContext& ctx);
void WriteScaleValue(InjectionContext& ctx);
void WriteCustomPaperSize(InjectionContext& ctx);
void WriteImageShift(InjectionContext& ctx);
bool HasFoldAdjustments(InjectionContext& ctx);
void WriteFoldAdjustments(InjectionContext& ctx);
void WriteLastPageFlag(InjectionContext& ctx);

}  // namespace kv
