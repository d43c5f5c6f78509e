// Stands in for the preview application: records what it was started with (arguments,
// environment, open descriptors) and whether its standard input reached end of file, into the
// file named by KVSTANDIN_RECORD. It gives up waiting after a few seconds, so that a pipe end
// left open somewhere fails a test quickly instead of hanging it.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  const char* target = std::getenv("KVSTANDIN_RECORD");
  if (!target) return 2;
  std::string out;
  for (int i = 0; i < argc; ++i) out += "arg " + std::to_string(i) + ": " + argv[i] + "\n";
  for (char** e = environ; *e; ++e) out += std::string("env: ") + *e + "\n";
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (std::atoi(entry->d_name) == own) continue;
      out += std::string("fd: ") + entry->d_name + "\n";
    }
    closedir(dir);
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) out += std::string("cwd: ") + cwd + "\n";
  // Read standard input until end of file or the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  size_t bytes = 0;
  bool eof = false;
  while (!eof) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0)
      eof = true;
    else
      bytes += static_cast<size_t>(n);
  }
  out += eof ? "stdin: end of file after " + std::to_string(bytes) + " bytes\n"
             : std::string("stdin: no end of file\n");
  const std::string temp = std::string(target) + ".part";
  if (FILE* f = std::fopen(temp.c_str(), "w")) {
    std::fputs(out.c_str(), f);
    std::fclose(f);
    std::rename(temp.c_str(), target);
  }
  return eof ? 0 : 1;
}
