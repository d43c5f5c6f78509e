// Pipes and child processes over the host's real ones. A Windows program path is mapped to the
// real program the machine names for it; the child gets the command line as its argument
// vector, the simulated process's environment (or the block given), and exactly the
// inheritable handles: nothing of the host process leaks into it.
#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/process_spawn.h"
#include "platform/sim/host_process.h"
#include "platform/sim/host_system_process.h"
#include "platform/sim/machine.h"
#include "platform/sim/process_state.h"
#include "platform/sim/text_out.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace sim {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The command line split by the platform's argument rules: the program name up to its closing
// quote or a blank; then 2n backslashes and a quote give n backslashes and toggle quoting,
// 2n+1 give n and a literal quote; other backslashes are literal.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  // Example: x.exe "a b" c\\\"d gives x.exe, then a b, then c\"d. The quotes around a b switch
  // quoting on and off. The three backslashes before the quote give one backslash and a literal
  // quote.
  std::vector<std::u16string> args;
  size_t i = 0;
  std::u16string first;
  // A quoted program name runs to the next quote with no escape handling, so its backslashes are
  // kept as written.
  if (i < line.size() && line[i] == u'"') {
    for (++i; i < line.size() && line[i] != u'"'; ++i) first += line[i];
    if (i < line.size()) ++i;
  } else {
    // An unquoted program name ends at the first blank. An empty line still yields one empty
    // program name, so the result always has at least one entry.
    for (; i < line.size() && !IsBlank(line[i]); ++i) first += line[i];
  }
  args.push_back(first);
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    // A blank ends the argument only when it is outside quotes; the quote characters themselves
    // are never copied.
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg += u'"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes is a literal quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        // Backslashes that are not followed by a quote are kept exactly as they are.
        arg.append(slashes, u'\\');
        // The character after the backslashes is checked again because it may be a blank that ends
        // the argument.
        if (i < line.size() && (quoted || !IsBlank(line[i]))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// Builds the child's environment as name=value UTF-8 strings. With no block, the machine's
// variables are used. Otherwise every entry of the block is taken up to the empty entry that ends
// it. Entries of a narrow block are copied byte for byte, without re-encoding.
std::vector<std::string> EnvironmentFrom(const void* block, bool unicode) {
  std::vector<std::string> env;
  if (!block) {
    for (const auto& [name, value] : machine().EnvironmentVariables())
      env.push_back(platform::Utf8(name) + "=" + platform::Utf8(value));
    return env;
  }
  if (unicode) {
    // Each entry is read up to its terminator and the pointer then steps past that terminator; the
    // empty entry at the end stops the loop.
    for (auto p = static_cast<const char16_t*>(block); *p;) {
      const std::u16string_view entry(p);
      env.push_back(platform::Utf8(entry));
      p += entry.size() + 1;
    }
  } else {
    for (auto p = static_cast<const char*>(block); *p;) {
      const std::string_view entry(p);
      env.emplace_back(entry);
      p += entry.size() + 1;
    }
  }
  return env;
}

HANDLE NewHandle(ProcessState& state) {
  // Simulated handles are successive values of the state's counter, so each call returns a new
  // one.
  return reinterpret_cast<HANDLE>(state.nextHandle++);
}

bool RealProcesses() {
  // Chooses between system pipes and processes on one side and host children with counter handles
  // on the other.
  return machine().UsesReal(Facility::Processes);
}

// The environment block as the caller gave it, up to and with its closing empty entry; the
// machine's environment (as UTF-16) when none is given.
std::vector<std::uint8_t> EnvironmentBlock(const void* block, bool unicode) {
  std::vector<std::uint8_t> bytes;
  // Each UTF-16 unit is written low byte first.
  auto addUnit = [&](char16_t c) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  };
  // With no block, each variable becomes name=value followed by a terminator. A final zero unit
  // closes the block. An empty environment gets one extra unit, so the block is two zero units (4
  // bytes).
  if (!block) {
    for (const auto& [name, value] : machine().EnvironmentVariables()) {
      for (char16_t c : name + u"=" + value) addUnit(c);
      addUnit(0);
    }
    if (bytes.empty()) addUnit(0);
    addUnit(0);
    return bytes;
  }
  // Entries up to the empty one that closes the block, and that one.
  if (unicode) {
    const auto* p = static_cast<const char16_t*>(block);
    size_t i = 0;
    while (p[i]) i += std::u16string_view(p + i).size() + 1;
    for (size_t k = 0; k <= i; ++k) addUnit(p[k]);
    if (i == 0) addUnit(0);
    return bytes;
  }
  const auto* p = static_cast<const char*>(block);
  size_t i = 0;
  while (p[i]) i += std::string_view(p + i).size() + 1;
  // A narrow block is copied as plain bytes together with its closing zero, and is not widened.
  bytes.assign(p, p + i + 1);
  if (i == 0) bytes.push_back(0);
  return bytes;
}

}  // namespace

// CreateProcessW on the system: the command line and environment block as given, the
// machine's inheritable pipe ends as the only handles to inherit, the handles it gives back
// the system's own.
BOOL StartOnSystem(const std::string& program, const std::string& folder, BOOL inheritHandles,
                   DWORD creationFlags, const void* environment, const STARTUPINFOW& startup,
                   Launch* launch, PROCESS_INFORMATION* information) {
  ProcessState& state = machine().Processes();
  HostProcessStart start;
  start.program = program;
  start.commandLine = launch->commandLine;
  // A missing block is replaced by the machine's environment built as UTF-16, so it counts as
  // Unicode even without CREATE_UNICODE_ENVIRONMENT.
  start.unicodeEnvironment = !environment || (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0;
  start.environment = EnvironmentBlock(environment, start.unicodeEnvironment);
  start.folder = folder;
  start.inheritHandles = inheritHandles != FALSE;
  start.useStandardHandles = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
  const HANDLE given[3] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
  // In real mode a pipe handle is the system pipe end itself (see CreatePipe), so the start-up
  // handles pass through unchanged.
  for (int k = 0; k < 3; ++k) start.standard[k] = reinterpret_cast<HostPipeEnd>(given[k]);
  // Every inheritable pipe end is listed even when inheritHandles is false; that flag is passed
  // separately.
  for (const auto& [handle, end] : state.pipes)
    if (end.inheritable) start.inheritable.push_back(end.end);
  HostProcess started;
  // A failed start is still recorded as a launch, carrying its error code.
  if (const std::uint32_t error = HostCreateProcess(start, &started)) {
    launch->error = error;
    state.launches.push_back(*launch);
    SetLastError(error);
    return FALSE;
  }
  launch->started = true;
  launch->pid = started.child.id;
  state.launches.push_back(*launch);
  state.children.push_back(started.child);
  information->hProcess = reinterpret_cast<HANDLE>(started.process);
  information->hThread = reinterpret_cast<HANDLE>(started.thread);
  // Both handles map to the child's id and are remembered as system handles, so a later close or a
  // reset releases them through the host.
  for (HANDLE h : {information->hProcess, information->hThread}) {
    state.processHandles[h] = started.child.id;
    state.systemHandles.insert(h);
  }
  information->dwProcessId = started.child.id;
  information->dwThreadId = started.threadId;
  return TRUE;
}

bool CloseProcessHandle(HANDLE handle) {
  auto guard = machine().lock();
  ProcessState& state = machine().Processes();
  // A pipe end is closed at the host and removed. For any other handle, a system handle is closed
  // at the host, and the result says whether a process or thread handle was known.
  if (auto it = state.pipes.find(handle); it != state.pipes.end()) {
    HostClosePipeEnd(it->second.end);
    state.pipes.erase(it);
    return true;
  }
  if (state.systemHandles.erase(handle)) HostCloseSystemHandle(reinterpret_cast<intptr_t>(handle));
  return state.processHandles.erase(handle) == 1;
}

bool WaitForChildren(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    {
      auto guard = machine().lock();
      auto& children = machine().Processes().children;
      // Ended children are dropped while the lock is held. The lock is released before sleeping,
      // so other calls can run during the wait.
      std::erase_if(children, [](const HostChild& child) { return HostChildEnded(child); });
      if (children.empty()) return true;
    }
    // The list is polled every 10 ms. With timeoutMs 0 it is checked once, and the call returns
    // false if any child is still running.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void DropProcessHandles(ProcessState& state) {
  for (auto& [handle, end] : state.pipes) HostClosePipeEnd(end.end);
  state.pipes.clear();
  for (HANDLE h : state.systemHandles) HostCloseSystemHandle(reinterpret_cast<intptr_t>(h));
  state.systemHandles.clear();
  state.processHandles.clear();
  // Children that are still running stay in the list; only the ended ones are removed.
  std::erase_if(state.children, [](const HostChild& child) { return HostChildEnded(child); });
}

}  // namespace sim

// Makes a pipe and records both ends in the pipe table, with inheritance taken from the security
// attributes. In real mode the system pipe's own handles are returned to the caller; otherwise
// each end gets a new counter handle.
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes, DWORD) {
  if (!readEnd || !writeEnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool inherit = attributes && attributes->bInheritHandle;
  auto guard = sim::machine().lock();
  sim::ProcessState& state = sim::machine().Processes();
  sim::HostPipeEnd ends[2];
  // The system's own pipe hands out its own handles.
  const bool real = sim::RealProcesses();
  if (real ? !sim::HostMakeSystemPipe(&ends[0], &ends[1], inherit)
           : !sim::HostMakePipe(&ends[0], &ends[1])) {
    // Every failure to make a pipe is reported as out of memory.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *readEnd = real ? reinterpret_cast<HANDLE>(ends[0]) : sim::NewHandle(state);
  *writeEnd = real ? reinterpret_cast<HANDLE>(ends[1]) : sim::NewHandle(state);
  state.pipes[*readEnd] = {ends[0], inherit};
  state.pipes[*writeEnd] = {ends[1], inherit};
  return TRUE;
}

// Only pipe handles are known here. A mask without the inherit flag changes nothing and succeeds.
// In real mode the system handle is updated first, so the recorded flag changes only if that
// update succeeds.
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
  auto guard = sim::machine().lock();
  auto& pipes = sim::machine().Processes().pipes;
  auto it = pipes.find(handle);
  if (it == pipes.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(mask & HANDLE_FLAG_INHERIT)) return TRUE;
  const bool inheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
  if (sim::RealProcesses() && !sim::HostSetInheritable(it->second.end, inheritable)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  it->second.inheritable = inheritable;
  return TRUE;
}

// Records every attempt in launches, whether it succeeds or fails. The program is applicationName
// when given, and otherwise the first argument of the command line. That name must match a
// registered Windows path, ignoring case. The working folder must map to a host path and be a
// directory.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES*,
                    SECURITY_ATTRIBUTES*, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW* startup,
                    PROCESS_INFORMATION* information) {
  if ((!applicationName && !commandLine) || !startup || !information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  sim::ProcessState& state = sim::machine().Processes();
  sim::Launch launch;
  launch.applicationName = std::u16string(platform::View(applicationName));
  launch.commandLine = std::u16string(platform::View(commandLine));
  launch.currentDirectory =
      currentDirectory ? std::u16string(currentDirectory) : state.currentDirectory;
  const auto args = sim::SplitCommandLine(launch.commandLine);
  const std::u16string program = applicationName ? launch.applicationName : args.front();
  for (const auto& a : args) launch.argv.push_back(platform::Utf8(a));
  launch.environment =
      sim::EnvironmentFrom(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
  auto fail = [&](DWORD error) {
    launch.error = error;
    state.launches.push_back(launch);
    SetLastError(error);
    return FALSE;
  };
  auto real = state.programs.find(program);
  if (real == state.programs.end()) return fail(ERROR_FILE_NOT_FOUND);
  const std::string dir = platform::HostPath(launch.currentDirectory);
  // The attributes must equal FILE_ATTRIBUTE_DIRECTORY exactly, so a folder that has any other
  // attribute bit set fails.
  if (dir.empty() ||
      GetFileAttributesW(launch.currentDirectory.c_str()) != FILE_ATTRIBUTE_DIRECTORY)
    return fail(ERROR_DIRECTORY);

  // Which pipe end goes where in the child: standard handles from the start-up record, then
  // every other inheritable handle.
  std::vector<std::pair<sim::HostPipeEnd, int>> ends;  // pipe end, slot
  // Slots 0 to 2 are the child's standard handles. An inheritable end named in the start-up record
  // takes its slot, and every other inheritable end gets 3, 4 and so on in the pipe map's handle
  // order. For example, with STARTF_USESTDHANDLES an inheritable hStdOutput end goes to slot 1.
  // Without inheritHandles the list stays empty.
  if (inheritHandles) {
    const HANDLE std[3] = {startup->hStdInput, startup->hStdOutput, startup->hStdError};
    const bool useStd = (startup->dwFlags & STARTF_USESTDHANDLES) != 0;
    int next = 3;
    for (const auto& [handle, end] : state.pipes) {
      if (!end.inheritable) continue;
      int target = -1;
      for (int k = 0; k < 3 && useStd; ++k)
        if (std[k] == handle) target = k;
      if (target < 0) target = next++;
      ends.push_back({end.end, target});
    }
  }
  // The real path uses the raw environment block and start-up record, not the slot list and the
  // decoded environment built above.
  if (sim::RealProcesses())
    return sim::StartOnSystem(real->second, dir, inheritHandles, creationFlags, environment,
                              *startup, &launch, information);
  sim::HostChild child;
  // Any failure of the host start is reported as file not found.
  if (!sim::HostStartChild(real->second, launch.argv, launch.environment, dir, ends, &child))
    return fail(ERROR_FILE_NOT_FOUND);
  const std::uint32_t pid = child.id;
  launch.started = true;
  launch.pid = pid;
  state.launches.push_back(launch);
  state.children.push_back(child);
  information->hProcess = sim::NewHandle(state);
  information->hThread = sim::NewHandle(state);
  state.processHandles[information->hProcess] = pid;
  state.processHandles[information->hThread] = pid;
  information->dwProcessId = static_cast<DWORD>(pid);
  // The simulated thread id is the child's process id.
  information->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  auto guard = sim::machine().lock();
  return sim::CopyTextOut(sim::machine().Processes().currentDirectory, buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  // The path must be exactly a directory by its attributes, the same test CreateProcessW applies.
  // It is stored as given, without being normalized.
  if (!path || GetFileAttributesW(path) != FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  auto guard = sim::machine().lock();
  sim::machine().Processes().currentDirectory = path;
  return TRUE;
}
