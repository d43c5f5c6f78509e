// kvrend ppd: the PPD of the described queue, for CUPS (lpadmin -P FILE).
#include <cstdio>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/output_file.h"
#include "host/cups/ppd_file.h"
#include "host/describe/machine_description.h"

namespace host {

// Parses the arguments, opens the output, loads the machine description, then writes the PPD and
// commits it. Returns 2 for an unknown or incomplete argument, Open's own status when the output
// cannot be opened, and 1 when loading or writing fails.
int RunPpd(const Args& args) {
  std::string machineFile, out = "-";
  for (size_t i = 0; i < args.size(); ++i) {
    // MachineOption is tried first at each position and gets &i, so it may move past a value it
    // takes.
    if (MachineOption(args, &i, &machineFile)) continue;
    // An -o given last, with no file after it, falls through to the usage error.
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
      continue;
    }
    std::fprintf(stderr,
                 "kvrend ppd: unexpected argument '%s'\nusage: kvrend ppd [--machine "
                 "M.json] [-o FILE]\n",
                 args[i].c_str());
    return 2;
  }
  Outputs outputs;
  std::string error;
  if (const int status = outputs.Open({out}, &error)) {
    std::fprintf(stderr, "kvrend ppd: %s\n", error.c_str());
    return status;
  }
  MachineSetup setup;
  if (!LoadMachineDescriptionFile(machineFile, &setup, &error)) {
    std::fprintf(stderr, "kvrend ppd: %s\n", error.c_str());
    return 1;
  }
  const std::string ppd = MakePpd(DescribeMachine(setup));
  // Write runs before Commit and the || stops at the first failure, so nothing is committed after
  // a failed write.
  if (!outputs[0].Write(ppd, &error) || !outputs.Commit(&error)) {
    std::fprintf(stderr, "kvrend ppd: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace host
