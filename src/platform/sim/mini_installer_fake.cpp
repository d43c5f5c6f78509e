/*
 * Records the calls made to the two mini-installer entries and makes a module exporting them
 * available at a path. InstallMiniInstaller publishes one shared MiniInstallerFake and its path
 * under a mutex of its own. InstalledMiniInstaller returns that state only while the path is still
 * a machine code module or a real component.
 */
#include "platform/sim/mini_installer_fake.h"

#include <mutex>

#include "platform/sim/machine.h"
#include "platform/sim/real_components.h"

namespace sim {

namespace {

using MiniInstallerEntry = DWORD (*)(DWORD printer, DWORD second, DWORD third);

std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<MiniInstallerFake>& State() {
  static std::shared_ptr<MiniInstallerFake> state;
  return state;
}
std::u16string& StatePath() {
  static std::u16string path;
  return path;
}

// With no installed state, nothing is recorded and 2 is returned. Otherwise only
// InitializeMiniInstaller gives the configured answer, and the kill entry answers 0.
DWORD Called(const char* entry, DWORD printer, DWORD second, DWORD third, bool initialize) {
  std::lock_guard guard(StateMutex());
  const auto& state = State();
  if (!state) return 2;
  state->calls.push_back({entry, printer, second, third});
  return initialize ? state->answer : 0;
}

}  // namespace

DWORD FakeInitializeMiniInstaller(DWORD printer, DWORD second, DWORD third) {
  return Called("InitializeMiniInstaller", printer, second, third, true);
}

DWORD FakeKillMiniInstaller(DWORD printer, DWORD second, DWORD third) {
  return Called("KillMiniInstaller", printer, second, third, false);
}

std::shared_ptr<MiniInstallerFake> InstallMiniInstaller(std::u16string_view path,
                                                        MiniInstallerFake config) {
  auto state = std::make_shared<MiniInstallerFake>(std::move(config));
  const bool whole = state->exportsEntries && state->exportsKill;
  // The real component is tried only when both entries are exported. Otherwise, or when putting it
  // fails, a code module carrying just the configured exports is registered.
  if (!whole || !PutRealComponent(path, "kvfake_bmini.dll")) {
    CodeModule module;
    if (state->exportsEntries) {
      const MiniInstallerEntry init = &FakeInitializeMiniInstaller;
      module.exports["InitializeMiniInstaller"] = reinterpret_cast<ExportedFunction>(init);
      if (state->exportsKill) {
        const MiniInstallerEntry kill = &FakeKillMiniInstaller;
        module.exports["KillMiniInstaller"] = reinterpret_cast<ExportedFunction>(kill);
      }
    }
    // This lock ends with the block, before StateMutex is taken, so the two locks are never held
    // together.
    auto guard = machine().lock();
    machine().Resources().AddCodeModule(path, std::move(module));
  }
  std::lock_guard guard(StateMutex());
  State() = state;
  StatePath() = std::u16string(path);
  return state;
}

std::shared_ptr<MiniInstallerFake> InstalledMiniInstaller() {
  std::shared_ptr<MiniInstallerFake> state;
  std::u16string path;
  {
    std::lock_guard guard(StateMutex());
    state = State();
    path = StatePath();
  }
  if (!state) return nullptr;
  auto guard = machine().lock();
  return machine().Resources().codeModules.contains(path) || IsRealComponent(path) ? state
                                                                                   : nullptr;
}

}  // namespace sim
