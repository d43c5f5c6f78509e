// The Windows command has no CUPS to be a filter of.
#include <cstdio>

#include "host/cli/commands.h"

namespace host {

int RunCupsFilter(const Args&) {
  std::fprintf(stderr,
               "kvrend cups-filter: CUPS is not part of this system; the filter runs on "
               "a Linux print server\n");
  return 2;
}

}  // namespace host
