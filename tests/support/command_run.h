// Runs a shell command and keeps its exit status and everything it printed (both streams).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/test_paths.h"

struct CommandRun {
  int status;  // -1 when the command could not run or did not exit
  std::string out;
};

inline CommandRun Shell(const std::string& command) {
  CommandRun run{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) run.out.append(chunk, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// The kvrend program built beside the tests.
inline CommandRun Kvrend(const std::string& args) {
  return Shell(BinPath("/kvrend ") + args);
}
