// The manual-duplex dialog component ("KVEVNT01.DLL") as a DLL of the Windows build.
#include "platform/sim/duplex_dialog_fake.h"

extern "C" BOOL BDisplayDialog(const BYTE* record, DWORD mode, HMODULE module) {
  return sim::FakeDisplayDialog(record, mode, module);
}
