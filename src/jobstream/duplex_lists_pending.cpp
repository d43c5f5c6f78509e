// Pending: these change nothing until their own work lands.
#include "jobstream/duplex_lists.h"

namespace kv {

void ApplyFormList(PDEVOBJ, PerJobRecord&, const devmode::Record&) {}
void ApplyMediaList(PDEVOBJ, PerJobRecord&, const devmode::Record&) {}
void ReadManagedManualDuplexPresentation(PDEVOBJ, PerJobRecord&) {}

}  // namespace kv
