// A working form filled with the layout's defaults for an A4 portrait job of user "jdoe": the
// record the compression tests and benchmarks start from.
#pragma once

#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/layout_defaults.h"
#include "platform/devmode_public.h"

inline std::vector<BYTE> DefaultWorkingRecord() {
  DEVMODEW dm{};
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmDefaultSource = 15;
  dm.dmMediaType = 1;
  std::vector<BYTE> rec(kv::devmode::kWorkingFormSize);
  kv::devmode::FillDefaults(rec.data(), {&dm, u"jdoe", 49});
  return rec;
}
