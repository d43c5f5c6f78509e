// A stand-in for the maker's bidirectional setup module ("kvbmini.dll"): a code module
// registered under a full path whose "InitializeMiniInstaller" answers from its configuration;
// both entries record their calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace sim {

struct MiniInstallerFake {
  DWORD answer = 0;            // what InitializeMiniInstaller answers
  bool exportsEntries = true;  // false: a module without either entry
  bool exportsKill = true;     // false: a module without "KillMiniInstaller"
  struct Call {
    std::string entry;
    DWORD printer = 0;
    DWORD second = 0;
    DWORD third = 0;
  };
  std::vector<Call> calls{};
};

// The entries, which the module's DLL forwards to.
DWORD FakeInitializeMiniInstaller(DWORD printer, DWORD second, DWORD third);
DWORD FakeKillMiniInstaller(DWORD printer, DWORD second, DWORD third);

// Registers the module at `path`; the returned state stays shared with it and is what
// InstalledMiniInstaller answers while the module is registered (null after the machine's
// reset). Installing again replaces the earlier state. With the real modules backend a module
// with both entries is the DLL of the Windows build instead (see real_components.h).
std::shared_ptr<MiniInstallerFake> InstallMiniInstaller(std::u16string_view path,
                                                        MiniInstallerFake config = {});
std::shared_ptr<MiniInstallerFake> InstalledMiniInstaller();

}  // namespace sim
