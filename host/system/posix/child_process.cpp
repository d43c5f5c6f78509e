/*
 * Runs a program with standard input from /dev/null and its standard output and error merged into
 * one pipe, handing each line read from that pipe to the callback, then waits for it and returns
 * its exit status. Any failure to start, wait for or finish the child normally returns -1 with
 * *error set. The child's pid is given to platform::EndWithCommand from just after the spawn until
 * the wait ends, then reset to 0.
 */
#include "host/cli/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/interrupts.h"

extern char** environ;

namespace host {

namespace {

// Lines longer than this are handed on in pieces.
constexpr size_t kLongestLine = 4096;

}  // namespace

int RunChild(const std::vector<std::string>& argv,
             const std::function<void(std::string_view line)>& line, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return -1;
  }
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the copies made onto descriptors 1 and 2
  // survive there.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> args;
  // The strings are only read; the cast fits the char* array that posix_spawnp takes.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The command blocks its ending signals; the child starts with none blocked, SIGPIPE default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
  // hence strerror(spawned).
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close here, or read would never see end-of-file after the child
  // exits.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    *error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return -1;
  }
  platform::EndWithCommand(pid);
  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      // A piece is handed on once it reaches 4096 bytes: 5000 bytes with no newline arrive as 4096
      // then 904.
      if (c == '\n' || pending.size() >= kLongestLine) {
        // CRLF line ends lose their '\r'.
        if (!pending.empty() && pending.back() == '\r') pending.pop_back();
        line(pending);
        pending.clear();
        if (c == '\n') continue;
      }
      pending += c;
    }
  }
  if (!pending.empty()) line(pending);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      platform::EndWithCommand(0);
      *error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  platform::EndWithCommand(0);
  // A child ended by a signal is an error; any exit code, nonzero included, is returned as it is.
  if (!WIFEXITED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    *error = argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status)) +
             (name ? std::string(" (") + name + ")" : std::string());
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace host
