// kvrend info: loads the plug-in through the reference core and shows what it reports.
#include <cstdio>

#include "host/cli/commands.h"
#include "host/core/reference_core.h"

namespace host {

int RunInfo(const Args& args) {
  std::string path = DefaultPluginPath();
  // "--plugin" given without a following value falls into the unknown-argument branch and exits
  // with 2.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--plugin" && i + 1 < args.size()) {
      path = args[++i];
    } else {
      std::fprintf(stderr, "kvrend info: unknown argument '%s'\n", args[i].c_str());
      return 2;
    }
  }
  ReferenceCore core;
  PluginInfo info;
  // If Start fails, ReadInfo is not called; in both failure cases the core's error() text is what
  // gets reported.
  if (!core.Start(path) || !core.ReadInfo(&info)) {
    std::fprintf(stderr, "kvrend info: %s\n", core.error().c_str());
    return 1;
  }
  // The signature's four bytes, high byte first, become a NUL-terminated four-character string
  // that is printed beside the hex value.
  const char sig[5] = {
      static_cast<char>(info.signature >> 24), static_cast<char>(info.signature >> 16),
      static_cast<char>(info.signature >> 8), static_cast<char>(info.signature), 0};
  std::printf("plug-in:           %s\n", path.c_str());
  std::printf("signature:         0x%08X \"%s\"\n", info.signature, sig);
  std::printf("interface version: 0x%08X\n", info.interfaceVersion);
  std::printf("version:           0x%08X\n", info.version);
  std::printf("hooks:             %zu\n", info.hooks.size());
  for (const auto& hook : info.hooks) std::printf("  %3u  %s\n", hook.ddiIndex, hook.name.c_str());
  // The core is stopped only on this success path.
  core.Stop();
  return 0;
}

}  // namespace host
