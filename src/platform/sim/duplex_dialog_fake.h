// A stand-in for the maker's manual-duplex dialog component: a code module registered under a
// full path, whose "BDisplayDialog" answers from its configuration and records each call.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace sim {

inline constexpr std::size_t kDuplexDialogRecordBytes = 1592;

// The exported function's type: the dialog record, the display mode and the component's own
// module handle; 1 means the component unloads itself.
using DisplayDialogFunction = BOOL (*)(const BYTE* record, DWORD mode, HMODULE module);

struct DuplexDialogFake {
  BOOL answer = 0;
  bool exportsDialog = true;  // false: a component without "BDisplayDialog"
  struct Call {
    std::vector<BYTE> record;  // the whole 1592-byte record as handed over
    DWORD mode = 0;
    HMODULE module = nullptr;
  };
  std::vector<Call> calls{};
};

// The exported function, which the component's DLL forwards to.
BOOL FakeDisplayDialog(const BYTE* record, DWORD mode, HMODULE module);

// Registers the component at `path` (a full path); the returned state stays shared with it.
// With the real modules backend a component that exports its entry is the DLL of the Windows
// build instead (see real_components.h).
// One component is served at a time: installing again replaces the earlier one's state.
std::shared_ptr<DuplexDialogFake> InstallDuplexDialog(std::u16string_view path,
                                                      DuplexDialogFake config = {});
// The installed component's state while it is registered (null after the machine's reset), and
// the path it was installed at.
std::shared_ptr<DuplexDialogFake> InstalledDuplexDialog();
std::u16string InstalledDuplexDialogPath();

}  // namespace sim
