// The Windows command has no CUPS: its commands answer so.
#include <cstdio>

#include "host/cli/commands.h"

namespace host {

namespace {

int NoCups(const char* command) {
  std::fprintf(stderr,
               "kvrend %s: CUPS is not part of this system; the command runs on a Linux print "
               "server\n",
               command);
  return 2;
}

}  // namespace

int RunCupsFilter(const Args&) {
  return NoCups("cups-filter");
}

int RunPpd(const Args&) {
  return NoCups("ppd");
}

}  // namespace host
