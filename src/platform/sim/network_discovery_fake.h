// A stand-in for the network-discovery component, installed into the simulated COM runtime
// by tests: it answers from its configuration and records what it was asked.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

namespace sim {

struct NetworkDiscoveryFake {
  HRESULT findResult = 0;  // S_OK
  DWORD found = 1;
  HRESULT addressResult = 0;
  std::u16string address;
  bool nullAddress = false;  // GetAddress succeeds but hands out no text
  // Filled by the fake:
  std::vector<std::pair<std::u16string, std::u16string>> asked;  // printer, port
  long liveObjects = 0;
};

// Installs the component under its class id; the returned state stays shared with it.
std::shared_ptr<NetworkDiscoveryFake> InstallNetworkDiscovery(NetworkDiscoveryFake config = {});
// The state of the installed component; null when none is installed (after a reset).
std::shared_ptr<NetworkDiscoveryFake> InstalledNetworkDiscovery();

}  // namespace sim
