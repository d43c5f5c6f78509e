// Starting another program on a Windows host: CreateProcessW with a command line quoted so the
// child's own splitting gives the argument vector back, standard input from the null device,
// standard output and error into one pipe read line by line.
#include "host/cli/child_process.h"

#include <windows.h>

#include <cstring>

namespace host {

namespace {

// Longest line handed to the callback: a run of bytes with no newline is cut into pieces of this
// length, so 5000 bytes and no newline give a line of 4096 and then one of 904.
constexpr size_t kLongestLine = 4096;

// UTF-8 to UTF-16. The first call only measures and the second fills; a size of zero or less gives
// an empty string.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Joins the arguments so the usual Windows C runtime splitting gives each one back. An argument
// with no space, tab or quote goes in bare; any other argument, the empty one included, is quoted.
std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& arg : argv) {
    const std::wstring a = Wide(arg);
    if (!line.empty()) line += L' ';
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    line += L'"';
    // Backslashes are counted rather than copied, because what they mean depends on what follows.
    // Before a quote each one is doubled and one more escapes the quote, so a\"b is written
    // "a\\\"b". Before any other character they stay as they are.
    size_t slashes = 0;
    for (wchar_t c : a) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
      slashes = 0;
      line += c;
    }
    // Trailing backslashes are doubled so they do not escape the closing quote: a folder path
    // ending in one backslash is written with two before it.
    line.append(slashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace

int RunChild(const std::vector<std::string>& argv,
             const std::function<void(std::string_view line)>& line, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return -1;
  }
  // Both pipe ends and the null device are made inheritable. The read end is taken back out at
  // once, and the attribute list below limits inheritance to the two handles the child needs.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    *error = "cannot make a pipe: error " + std::to_string(GetLastError());
    return -1;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  HANDLE handles[2] = {nothing, writeEnd};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> listBytes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  bool ok = nothing != INVALID_HANDLE_VALUE &&
            InitializeProcThreadAttributeList(list, 1, 0, &size) &&
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                      sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nothing;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.StartupInfo.hStdError = writeEnd;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION info{};
  std::wstring commandLine = CommandLine(argv);
  DWORD startError = 0;
  if (ok) {
    ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup.StartupInfo, &info);
    if (!ok) startError = GetLastError();
  }
  if (size) DeleteProcThreadAttributeList(list);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  // The parent's copy of the write end must be closed before reading, or the pipe would never
  // report its end once the child exits.
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    *error = "cannot start " + argv[0] + ": error " + std::to_string(startError);
    return -1;
  }
  CloseHandle(info.hThread);
  std::string pending;
  char chunk[4096];
  DWORD n = 0;
  // Ends when every holder of the write end has closed it, which makes ReadFile fail, or when a
  // read returns no bytes.
  while (ReadFile(readEnd, chunk, sizeof chunk, &n, nullptr) && n > 0) {
    for (DWORD i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c == '\n' || pending.size() >= kLongestLine) {
        // A trailing carriage return is dropped, so CRLF output gives the same lines as LF output.
        if (!pending.empty() && pending.back() == '\r') pending.pop_back();
        line(pending);
        pending.clear();
        if (c == '\n') continue;
      }
      pending += c;
    }
  }
  if (!pending.empty()) line(pending);
  CloseHandle(readEnd);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 0;
  const bool known = GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  if (!known) {
    *error = "cannot wait for " + argv[0];
    return -1;
  }
  return static_cast<int>(status);
}

}  // namespace host
