// Writers whose own work has not landed yet. Each writes nothing; a query answers "no"; the two
// page-setup writers whose yield becomes the Command result report the point as handled.
// Replace a body here by moving the writer into its own file.
#include "jobstream/stream_writers.h"

namespace kv {

void WritePjlJobHeaderStart(InjectionContext&) {}
void WritePjlJobNameLine(InjectionContext&) {}
void WritePjlStringCodeSet(InjectionContext&) {}
void WritePjlCommentLines(InjectionContext&) {}
void WritePjlBornOnDate(InjectionContext&) {}
void WritePjlUserAndJobName(InjectionContext&) {}
void WritePjlManualDuplex(InjectionContext&) {}
void WritePjlUsageLine(InjectionContext&, std::u16string_view) {}
void WritePjlColorMode(InjectionContext&) {}
void WritePjlBinding(InjectionContext&) {}
void WritePjlMediaWidthSensor(InjectionContext&) {}
void WritePjlMultiPage(InjectionContext&) {}
void WritePjlPresetFile(InjectionContext&) {}

void WriteJobAccountingLines(InjectionContext&) {}
void WriteUserGroupLines(InjectionContext&) {}

void RefreshInstalledOptions(InjectionContext&) {}
bool JobStorageCheckPasses(InjectionContext&) {
  return false;
}
void WriteJobStorageLines(InjectionContext&) {}

int WriteWatermarkProcset(InjectionContext&) {
  return 1;
}
int WriteWatermarkPlacement(InjectionContext&, bool) {
  return 0;
}

}  // namespace kv
