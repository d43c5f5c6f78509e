// Writers whose own work has not landed yet. Each writes nothing; a query answers "no"; the two
// page-setup writers whose yield becomes the Command result report the point as handled.
// Replace a body here by moving the writer into its own file.
#include "jobstream/stream_writers.h"

namespace kv {

int WriteWatermarkProcset(InjectionContext&) {
  return 1;
}
int WriteWatermarkPlacement(InjectionContext&, bool) {
  return 0;
}

}  // namespace kv
