// The real process backend over the system's CreatePipe and CreateProcessW.
#include "platform/sim/host_system_process.h"

#include <windows.h>

#include "platform/sim/win32/host_text.h"

namespace sim {

namespace {

// Handles travel through HostPipeEnd and the intptr_t fields as integers; this turns them back.
HANDLE Handle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

bool HostMakeSystemPipe(HostPipeEnd* readEnd, HostPipeEnd* writeEnd, bool inheritable) {
  // The inherit flag in SECURITY_ATTRIBUTES applies to both ends at creation; size 0 lets the
  // system pick the pipe's buffer size.
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, inheritable ? TRUE : FALSE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &security, 0)) return false;
  *readEnd = reinterpret_cast<HostPipeEnd>(r);
  *writeEnd = reinterpret_cast<HostPipeEnd>(w);
  return true;
}

bool HostSetInheritable(HostPipeEnd end, bool inheritable) {
  // The mask HANDLE_FLAG_INHERIT limits the change to the inherit bit alone.
  return SetHandleInformation(Handle(end), HANDLE_FLAG_INHERIT,
                              inheritable ? HANDLE_FLAG_INHERIT : 0) != FALSE;
}

// Returns 0 and fills *started on success, otherwise a system error code with *started untouched.
std::uint32_t HostCreateProcess(const HostProcessStart& start, HostProcess* started) {
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  if (start.useStandardHandles) {
    // With STARTF_USESTDHANDLES the child's input, output and error come from standard[0], [1] and
    // [2].
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = Handle(start.standard[0]);
    startup.StartupInfo.hStdOutput = Handle(start.standard[1]);
    startup.StartupInfo.hStdError = Handle(start.standard[2]);
  }
  // Inheritance reaches only the machine's own inheritable handles, never the host's others.
  std::vector<HANDLE> inherited;
  if (start.inheritHandles)
    for (HostPipeEnd end : start.inheritable) inherited.push_back(Handle(end));
  std::vector<char> listBytes;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  DWORD flags = CREATE_NO_WINDOW;
  if (!inherited.empty()) {
    SIZE_T size = 0;
    // The first call only reports the size the list needs; the second builds the list inside
    // listBytes, which must live until CreateProcessW has run.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    listBytes.resize(size);
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return GetLastError();
    // The handle list limits what the child inherits to these handles; CreateProcessW is told to
    // inherit only when the list exists, so an empty list means nothing is inherited.
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD e = GetLastError();
      DeleteProcThreadAttributeList(list);
      return e;
    }
    startup.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  if (start.unicodeEnvironment) flags |= CREATE_UNICODE_ENVIRONMENT;
  // A writable copy, since CreateProcessW may write into its command line buffer.
  std::wstring line(start.commandLine.begin(), start.commandLine.end());
  // An empty environment passes null, so the child gets this process's environment.
  std::vector<std::uint8_t> environment = start.environment;
  const std::wstring app = WideFromUtf8(start.program);
  // An empty folder passes null, so the child starts in this process's current folder.
  const std::wstring dir = WideFromUtf8(start.folder);
  PROCESS_INFORMATION info{};
  const BOOL ok =
      CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, !inherited.empty() ? TRUE : FALSE,
                     flags, environment.empty() ? nullptr : environment.data(),
                     dir.empty() ? nullptr : dir.c_str(), &startup.StartupInfo, &info);
  // The error is read before the list is deleted, so that call cannot replace the last error.
  const DWORD error = ok ? 0 : GetLastError();
  if (list) DeleteProcThreadAttributeList(list);
  // A failure that left no last error still answers non-zero, so the caller sees a failure.
  if (!ok) return error ? error : ERROR_FILE_NOT_FOUND;
  HANDLE waiter = nullptr;
  // The waiter handle carries only SYNCHRONIZE access, enough to wait for the child's end, while
  // process keeps the full handle.
  DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &waiter, SYNCHRONIZE,
                  FALSE, 0);
  started->child.handle = reinterpret_cast<std::intptr_t>(waiter);
  started->child.id = info.dwProcessId;
  started->process = reinterpret_cast<std::intptr_t>(info.hProcess);
  started->thread = reinterpret_cast<std::intptr_t>(info.hThread);
  started->threadId = info.dwThreadId;
  return 0;
}

void HostCloseSystemHandle(std::intptr_t handle) {
  // A zero handle is ignored, so fields never set can be passed here.
  if (handle) CloseHandle(Handle(handle));
}

}  // namespace sim
