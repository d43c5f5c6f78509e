/*
 * Lists the simulated spooler's forms for a printer handle at info level 1. Each form's flags,
 * name, size and imageable area are packed into the caller's buffer by PackInfos, which also
 * decides the needed size and whether the buffer suffices.
 */
#include "platform/last_error.h"
#include "platform/print_forms.h"
#include "platform/sim/info_packer.h"
#include "platform/sim/printer_handles.h"

BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                LPDWORD returned) {
  // Both counters are required and are checked before the machine lock is taken; returned is
  // cleared first so every later failure reports zero forms.
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  // The lock stays held through packing, so the form list cannot change between the handle check
  // and the copy.
  auto guard = sim::machine().lock();
  if (!sim::PrinterOfHandle(printer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const auto& forms = sim::machine().Spooler().forms;
  if (!sim::PackInfos<FORM_INFO_1W>(forms.size(), buffer, size, needed,
                                    [&](size_t i, FORM_INFO_1W& info, sim::InfoStrings& str) {
                                      info.Flags = forms[i].flags;
                                      str(&info.pName, forms[i].name);
                                      info.Size = forms[i].size;
                                      info.ImageableArea = forms[i].imageableArea;
                                    }))
    return FALSE;
  *returned = static_cast<DWORD>(forms.size());
  return TRUE;
}
