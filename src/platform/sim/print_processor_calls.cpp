/*
 * Lists the data type names that one print processor accepts, as level-1 records packed into the
 * caller's buffer. The server must appear in the spooler's port table, which serves as the list of
 * known servers. The processor name then selects its list of types from the spooler's datatypes
 * table.
 */
#include "platform/last_error.h"
#include "platform/print_processors.h"
#include "platform/sim/info_packer.h"
#include "platform/sim/machine.h"

BOOL EnumPrintProcessorDatatypesW(LPCWSTR serverName, LPCWSTR printProcessorName, DWORD level,
                                  LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  const sim::SpoolerState& spooler = sim::machine().Spooler();
  // The same unknown-server error as EnumPortsW is returned, checked before the processor so a bad
  // server wins over a bad processor.
  if (spooler.ports.find(platform::View(serverName)) == spooler.ports.end()) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return FALSE;
  }
  auto it = spooler.datatypes.find(platform::View(printProcessorName));
  if (it == spooler.datatypes.end()) {
    SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
    return FALSE;
  }
  const auto& types = it->second;
  if (!sim::PackInfos<DATATYPES_INFO_1W>(
          types.size(), buffer, size, needed,
          [&](size_t i, DATATYPES_INFO_1W& info, sim::InfoStrings& str) {
            // Each record holds only a name pointer, aimed at string space that the packer places
            // in the same buffer.
            str(&info.pName, types[i]);
          }))
    return FALSE;
  *returned = static_cast<DWORD>(types.size());
  return TRUE;
}
