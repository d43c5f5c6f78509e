// The name service as the simulated machine answers it: host names by address family and
// address bytes, and whether the socket library is started.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace sim {

struct NetworkNames {
  std::map<std::pair<int, std::string>, std::string> hosts;  // (family, address bytes) → name
  int startups = 0;                                          // WSAStartup minus WSACleanup
  int lookups = 0;

  void AddHost(int family, std::string addressBytes, std::string name) {
    hosts[{family, std::move(addressBytes)}] = std::move(name);
  }
};

}  // namespace sim
