// Runs a program with an exact argument vector (bytes such as newlines and ESC included, which a
// shell line cannot carry safely), extra environment variables and a file on standard input;
// keeps its exit status, standard output and standard error apart.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  int status = -1;  // -1 when it could not run or did not exit
  std::string out, err;
};

inline ProgramRun RunProgram(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             const std::string& input, const std::string& scratch) {
  ProgramRun run;
  const std::string outPath = scratch + ".out", errPath = scratch + ".err";
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    std::vector<std::string> copies = argv;
    for (auto& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto read = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  run.out = read(outPath);
  run.err = read(errPath);
  return run;
}
