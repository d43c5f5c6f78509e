// The manual-duplex dialog component's fake.
#include "platform/sim/duplex_dialog_fake.h"

#include <mutex>

#include "platform/sim/machine.h"
#include "platform/sim/real_components.h"

namespace sim {

namespace {

// StateMutex guards State and StatePath together, so a reader always sees a state and the path it
// was installed at as one pair.
std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<DuplexDialogFake>& State() {
  static std::shared_ptr<DuplexDialogFake> state;
  return state;
}
std::u16string& StatePath() {
  static std::u16string path;
  return path;
}

}  // namespace

// Appends a copy of mode, module and the first kDuplexDialogRecordBytes of record to the installed
// state's calls, then returns its configured answer. A null record leaves the call's record empty.
// With nothing installed it returns 0 and records nothing.
BOOL FakeDisplayDialog(const BYTE* record, DWORD mode, HMODULE module) {
  std::lock_guard guard(StateMutex());
  const auto& state = State();
  if (!state) return 0;
  DuplexDialogFake::Call call;
  if (record) call.record.assign(record, record + kDuplexDialogRecordBytes);
  call.mode = mode;
  call.module = module;
  state->calls.push_back(std::move(call));
  return state->answer;
}

std::shared_ptr<DuplexDialogFake> InstallDuplexDialog(std::u16string_view path,
                                                      DuplexDialogFake config) {
  auto state = std::make_shared<DuplexDialogFake>(std::move(config));
  // The fake code module is added only when the component exports nothing or PutRealComponent
  // returns false. A component without its export is still registered, with no exports at all.
  if (!state->exportsDialog || !PutRealComponent(path, "kvfake_evnt01.dll")) {
    CodeModule module;
    if (state->exportsDialog) {
      const DisplayDialogFunction display = &FakeDisplayDialog;
      module.exports["BDisplayDialog"] = reinterpret_cast<ExportedFunction>(display);
    }
    auto guard = machine().lock();
    machine().Resources().AddCodeModule(path, std::move(module));
  }
  // Installing again replaces the earlier state. Holders of the earlier shared_ptr keep it, but it
  // records no further calls.
  std::lock_guard guard(StateMutex());
  State() = state;
  StatePath() = std::u16string(path);
  return state;
}

std::shared_ptr<DuplexDialogFake> InstalledDuplexDialog() {
  std::shared_ptr<DuplexDialogFake> state;
  std::u16string path;
  {
    std::lock_guard guard(StateMutex());
    state = State();
    path = StatePath();
  }
  // The copies are taken under StateMutex and released before the machine lock is taken, so the
  // two locks are never held together here. The state is returned only while its path is still a
  // registered code module or a real component, so after the machine's reset this returns null.
  if (!state) return nullptr;
  auto guard = machine().lock();
  return machine().Resources().codeModules.contains(path) || IsRealComponent(path) ? state
                                                                                   : nullptr;
}

std::u16string InstalledDuplexDialogPath() {
  std::lock_guard guard(StateMutex());
  return StatePath();
}

}  // namespace sim
