// Pipes and children over descriptors and posix_spawn.
#include "platform/sim/host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace sim {

bool HostMakePipe(HostPipeEnd* readEnd, HostPipeEnd* writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of other children; HostStartChild passes ends on through dup2,
  // whose targets do not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  *readEnd = fds[0];
  *writeEnd = fds[1];
  return true;
}

void HostClosePipeEnd(HostPipeEnd end) {
  // Negative values mean no end and are skipped.
  if (end >= 0) ::close(static_cast<int>(end));
}

bool HostStartChild(const std::string& program, const std::vector<std::string>& argvIn,
                    const std::vector<std::string>& environment, const std::string& folder,
                    const std::vector<std::pair<HostPipeEnd, int>>& ends, HostChild* child) {
  // Records which of descriptors 0 to 2 receive an end; higher slots do not count here.
  int stdTargets[3] = {-1, -1, -1};
  for (const auto& [end, slot] : ends)
    if (slot < 3) stdTargets[slot] = static_cast<int>(end);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Through high numbers first, so no source is overwritten before it is moved.
  for (size_t k = 0; k < ends.size(); ++k)
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(ends[k].first),
                                     900 + static_cast<int>(k));
  // Largest target slot, never below 2. Ends mapped to slots 1 and 4 give 4, so closefrom shuts 5
  // and up, including the 900-range temporaries.
  int highest = 2;
  for (size_t k = 0; k < ends.size(); ++k) {
    posix_spawn_file_actions_adddup2(&actions, 900 + static_cast<int>(k), ends[k].second);
    highest = std::max(highest, ends[k].second);
  }
  // Standard slots left without an end read from or write to /dev/null.
  for (int k = 0; k < 3; ++k)
    if (stdTargets[k] < 0)
      posix_spawn_file_actions_addopen(&actions, k, "/dev/null", k == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  // posix_spawn wants mutable char pointers, so copies are made that live past the spawn call.
  std::vector<std::string> argvCopy = argvIn, envCopy = environment;
  std::vector<char*> argv, envp;
  for (auto& a : argvCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // On failure child is left untouched.
  if (rc != 0) return false;
  child->handle = pid;
  child->id = static_cast<std::uint32_t>(pid);
  return true;
}

bool HostChildEnded(const HostChild& child) {
  int status = 0;
  // Nonzero means the pid was reaped or waitpid failed; after reaping, later calls fail and still
  // report ended.
  return ::waitpid(static_cast<pid_t>(child.handle), &status, WNOHANG) != 0;
}

}  // namespace sim
