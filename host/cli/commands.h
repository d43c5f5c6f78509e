// The kvrend command's subcommands. Each takes the arguments after its name and returns the
// process exit status: 0 success, 1 failure of the work, 2 a usage error.
#pragma once

#include <string>
#include <vector>

namespace host {

using Args = std::vector<std::string>;

struct CommandEntry {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const Args& args);
};

int RunInfo(const Args& args);
int RunDevmode(const Args& args);
int RunMachine(const Args& args);
int RunPrint(const Args& args);
int RunRender(const Args& args);
int RunDiff(const Args& args);
int RunExplain(const Args& args);
int RunCupsFilter(const Args& args);
int RunPpd(const Args& args);

// Takes "--machine FILE" (or "--queue FILE") at args[*i], advancing *i past it; false when
// args[*i] is not that option. Commands that set up a queue accept it.
bool MachineOption(const Args& args, size_t* i, std::string* file);

// Says on standard error, as "kvrend COMMAND: warning: ...", what a description held that was
// taken but is worth a word.
void ShowWarnings(const char* command, const std::vector<std::string>& warnings);

// All subcommands, in the order --help lists them.
const std::vector<CommandEntry>& Commands();

}  // namespace host
