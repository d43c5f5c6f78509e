// The bidirectional setup module ("kvbmini.dll") as a DLL of the Windows build.
#include "platform/sim/mini_installer_fake.h"

extern "C" DWORD InitializeMiniInstaller(DWORD printer, DWORD second, DWORD third) {
  return sim::FakeInitializeMiniInstaller(printer, second, third);
}

extern "C" DWORD KillMiniInstaller(DWORD printer, DWORD second, DWORD third) {
  return sim::FakeKillMiniInstaller(printer, second, third);
}
