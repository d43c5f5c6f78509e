/*
 * Gives FillStoredJobDialogData a body that writes nothing into the block.
 */
#include "jobstream/stored_job_dialog.h"

namespace kv {

void FillStoredJobDialogData(BYTE*, PerJobRecord&, const devmode::Record&, HANDLE, const BYTE*,
                             ULONG) {}

}  // namespace kv
