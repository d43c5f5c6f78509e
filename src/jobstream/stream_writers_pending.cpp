// Writers whose own work has not landed yet. Each writes nothing; a query answers "no"; the two
// page-setup writers whose yield becomes the Command result report the point as handled.
// Replace a body here by moving the writer into its own file.
#include "jobstream/stream_writers.h"

namespace kv {

void WriteHeaderComments(InjectionContext&) {}
void WriteNupComment(InjectionContext&) {}
void WriteRotatedNupDefinition(InjectionContext&) {}
int WriteFrameFlag(InjectionContext&) {
  return 1;
}
void WritePageRotation180(InjectionContext&) {}

void WriteFinishingDetails(InjectionContext&) {}
void WriteFinishingNoneBlocks(InjectionContext&) {}

void WriteTumble(InjectionContext&) {}
void WriteDuplex(InjectionContext&) {}
void WriteCollate(InjectionContext&) {}
bool NeedsFirstHalfRotate(InjectionContext&) {
  return false;
}

int WriteWatermarkProcset(InjectionContext&) {
  return 1;
}
int WriteWatermarkPlacement(InjectionContext&, bool) {
  return 0;
}

void WriteMediaType(InjectionContext&) {}
void WriteScaleValue(InjectionContext&) {}
void WriteCustomPaperSize(InjectionContext&) {}
void WriteImageShift(InjectionContext&) {}
bool HasFoldAdjustments(InjectionContext&) {
  return false;
}
void WriteFoldAdjustments(InjectionContext&) {}
void WriteLastPageFlag(InjectionContext&) {}

}  // namespace kv
