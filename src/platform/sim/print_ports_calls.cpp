/*
 * Lists the ports the simulated spooler holds for one server as level-2 port records. The server
 * name is looked up in the spooler's port table, and an unknown name fails as an unavailable
 * server. The matching port list is then packed into the caller's buffer by PackInfos, which also
 * reports the size it needs.
 */
#include "platform/last_error.h"
#include "platform/print_ports.h"
#include "platform/sim/info_packer.h"
#include "platform/sim/machine.h"

BOOL EnumPortsW(LPCWSTR serverName, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                LPDWORD returned) {
  // Both out-pointers are required: the count is zeroed at once and the needed size goes to
  // PackInfos.
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  const auto& servers = sim::machine().Spooler().ports;
  auto it = servers.find(platform::View(serverName));
  if (it == servers.end()) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return FALSE;
  }
  const auto& ports = it->second;
  // When packing fails, *returned keeps the 0 written before the level check, so callers never see
  // a partial count.
  if (!sim::PackInfos<PORT_INFO_2W>(ports.size(), buffer, size, needed,
                                    [&](size_t i, PORT_INFO_2W& info, sim::InfoStrings& str) {
                                      str(&info.pPortName, ports[i].name);
                                      str(&info.pMonitorName, ports[i].monitor);
                                      str(&info.pDescription, ports[i].description);
                                      info.fPortType = ports[i].type;
                                    }))
    return FALSE;
  *returned = static_cast<DWORD>(ports.size());
  return TRUE;
}
