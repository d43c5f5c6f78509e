// The preview application's stand-in on Windows: records the same as the POSIX one (arguments,
// environment, the standard handles it was given, its folder and whether its standard input
// reached end of file) into the file named by KVSTANDIN_RECORD, and its command line as it
// came. Windows lists no descriptors, so only the three standard handles are reported, as
// "fd: 0" to "fd: 2".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const char* target = std::getenv("KVSTANDIN_RECORD");
  if (!target) return 2;
  std::string out;
  for (int i = 0; i < argc; ++i) out += "arg " + std::to_string(i) + ": " + Utf8(argv[i]) + "\n";
  out += "cmdline: " + Utf8(GetCommandLineW()) + "\n";
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1)
      if (*e != L'=') out += "env: " + Utf8(e) + "\n";  // "=C:" entries are the host's own
    FreeEnvironmentStringsW(block);
  }
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int k = 0; k < 3; ++k) {
    HANDLE h = GetStdHandle(standard[k]);
    if (h && h != INVALID_HANDLE_VALUE) out += "fd: " + std::to_string(k) + "\n";
  }
  wchar_t cwd[MAX_PATH + 1];
  if (GetCurrentDirectoryW(MAX_PATH + 1, cwd)) out += "cwd: " + Utf8(cwd) + "\n";
  // Read standard input until end of file or the deadline.
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  size_t bytes = 0;
  bool eof = false;
  const bool pipe = GetFileType(in) == FILE_TYPE_PIPE;
  while (!eof && std::chrono::steady_clock::now() < deadline) {
    if (pipe) {
      DWORD ready = 0;
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr)) {
        eof = true;  // the writer closed its end
        break;
      }
      if (ready == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
    }
    char buffer[512];
    DWORD n = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr) || n == 0)
      eof = true;
    else
      bytes += n;
  }
  out += eof ? "stdin: end of file after " + std::to_string(bytes) + " bytes\n"
             : std::string("stdin: no end of file\n");
  const std::string temp = std::string(target) + ".part";
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    std::fputs(out.c_str(), f);
    std::fclose(f);
    MoveFileExA(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING);
  }
  return eof ? 0 : 1;
}
