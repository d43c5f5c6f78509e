// Carries paper trays and media types across a driver upgrade that renumbered them: saves the
// legacy lists of the queue as the Previous lists when an old record is first converted in the
// spooler, and translates the tray and media values of a converted record from the previous
// numbering to the current one by name.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/devmode_public.h"
#include "platform/win_types.h"

namespace kv::devmode {

inline constexpr DWORD kSaveStatePending = 0xFFFFFFFF;
inline constexpr WCHAR kUpgradeInfoKey[] = u"PrinterDriverData\\UpgradeInfo";
inline constexpr WCHAR kPreviousListsKey[] = u"PrinterDriverData\\UpgradeInfo\\Previous";
inline constexpr WCHAR kCurrentListsKey[] = u"PrinterDriverData\\UpgradeInfo\\Current";

class UpgradeSettingsInfo {
 public:
  // After a conversion from sourceVersion: in the spooler only, saves the legacy lists once as
  // the Previous lists and deletes the legacy values. True when the saved state is complete.
  bool SaveState(HANDLE printer, DWORD sourceVersion);

  // Translates the sources and media of a converted working form (kWorkingFormSize bytes) and
  // of the public output DEVMODE (may be null). False, with nothing changed, unless both lists
  // are present and loadable.
  bool Remap(HANDLE printer, DEVMODEW* publicOut, BYTE* working);

 private:
  bool LoadMaps();

  std::mutex lock_;
  HANDLE printer_ = nullptr;  // while an operation runs
  std::map<std::int64_t, std::u16string> previousMedia_;
  std::map<std::int64_t, std::u16string> previousTrays_;
  std::map<std::u16string, std::int64_t> currentMedia_;
  std::map<std::u16string, std::int64_t> currentTrays_;
};

}  // namespace kv::devmode
