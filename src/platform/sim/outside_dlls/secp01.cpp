// The secure-print encryption module ("KVSECP01.DLL") as a DLL of the Windows build.
#include "platform/sim/outside_components.h"

extern "C" BOOL EncryptFileAndPrint(HANDLE printer, LPCWSTR path, LPCWSTR key) {
  return sim::FakeEncryptFileAndPrint(printer, path, key);
}
