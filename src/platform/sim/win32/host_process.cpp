// Pipes and children over CreatePipe and CreateProcessW. The child inherits exactly the pipe
// ends given (an attribute list names them), the standard streams it is not given read from or
// write to the null device.
#include "platform/sim/host_process.h"

#include <windows.h>

#include <vector>

#include "platform/sim/win32/host_text.h"

namespace sim {

namespace {

// One command line from an argument vector, quoted so that the child's own splitting gives the
// same arguments back.
std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& arg : argv) {
    const std::wstring a = WideFromUtf8(arg);
    if (!line.empty()) line += L' ';
    // An argument with no space, tab or quote goes in bare. An empty argument still gets quotes,
    // so it is not lost.
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    line += L'"';
    size_t slashes = 0;
    for (wchar_t c : a) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      // Backslashes matter only before a quote. Two backslashes then a quote become five
      // backslashes then the quote, while backslashes elsewhere stay as they are.
      line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
      slashes = 0;
      line += c;
    }
    // Trailing backslashes are doubled so that the closing quote is not escaped; one trailing
    // backslash becomes two.
    line.append(slashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

// Each entry ends in a NUL and the block ends with one more. An empty list still gives the two
// NULs that end a block.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const auto& e : environment) {
    block += WideFromUtf8(e);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

HANDLE NullDevice(bool write) {
  // Made inheritable, since the child receives it as a standard stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

bool HostMakePipe(HostPipeEnd* readEnd, HostPipeEnd* writeEnd) {
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return false;
  *readEnd = reinterpret_cast<HostPipeEnd>(r);
  *writeEnd = reinterpret_cast<HostPipeEnd>(w);
  return true;
}

void HostClosePipeEnd(HostPipeEnd end) {
  if (end != kNoPipeEnd) CloseHandle(reinterpret_cast<HANDLE>(end));
}

bool HostStartChild(const std::string& program, const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, const std::string& folder,
                    const std::vector<std::pair<HostPipeEnd, int>>& ends, HostChild* child) {
  // The standard streams in their places; other ends are inherited as they are (the child
  // learns their values from its environment or command line).
  HANDLE std[3] = {nullptr, nullptr, nullptr};
  std::vector<HANDLE> inherited, opened;
  for (const auto& [end, slot] : ends) {
    HANDLE h = nullptr;
    // Each given end is duplicated as inheritable, so the caller's own handle is unchanged. An end
    // that fails to duplicate is skipped.
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(end), GetCurrentProcess(),
                         &h, 0, TRUE, DUPLICATE_SAME_ACCESS))
      continue;
    opened.push_back(h);
    inherited.push_back(h);
    // Slots 0 to 2 are standard input, output and error; ends with higher slots are only
    // inherited.
    if (slot < 3) std[slot] = h;
  }
  for (int k = 0; k < 3; ++k) {
    if (std[k]) continue;
    // Slot 0 gets the null device for reading, and slots 1 and 2 get it for writing. If that open
    // fails, the slot stays empty.
    std[k] = NullDevice(k != 0);
    if (std[k] == INVALID_HANDLE_VALUE) std[k] = nullptr;
    if (std[k]) {
      opened.push_back(std[k]);
      inherited.push_back(std[k]);
    }
  }
  SIZE_T size = 0;
  // This first call only reports the size a one-entry list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> listBytes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  // The handle list limits inheritance to exactly these handles, even though CreateProcessW is
  // told to inherit.
  bool ok = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                      inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std[0];
  startup.StartupInfo.hStdOutput = std[1];
  startup.StartupInfo.hStdError = std[2];
  startup.lpAttributeList = list;
  PROCESS_INFORMATION info{};
  std::wstring line = CommandLine(argv);
  std::wstring block = EnvironmentBlock(environment);
  const std::wstring app = WideFromUtf8(program);
  const std::wstring dir = WideFromUtf8(folder);
  if (ok)
    ok = CreateProcessW(
        app.c_str(), line.data(), nullptr, nullptr, !inherited.empty(),
        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, block.data(),
        dir.empty() ? nullptr : dir.c_str(), &startup.StartupInfo, &info);
  // The duplicates and null-device handles are closed whether or not the child started; a started
  // child holds its own copies.
  if (size) DeleteProcThreadAttributeList(list);
  for (HANDLE h : opened) CloseHandle(h);
  if (!ok) return false;
  // Only the process handle is kept, and HostChildEnded closes it once the child has exited.
  CloseHandle(info.hThread);
  child->handle = reinterpret_cast<std::intptr_t>(info.hProcess);
  child->id = info.dwProcessId;
  return true;
}

bool HostChildEnded(const HostChild& child) {
  HANDLE h = reinterpret_cast<HANDLE>(child.handle);
  // Polls without waiting. Once the child has ended, its handle is closed, so that HostChild
  // cannot be queried again.
  if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) return false;
  CloseHandle(h);
  return true;
}

}  // namespace sim
