/*
 * Wraps the Windows calls the host needs behind UTF-8 strings: paths come in and go out as UTF-8
 * and are turned into UTF-16 only at each system call. It names and loads libraries, finds the
 * program's own folder and the temporary folder, and makes uniquely named temporary files and
 * folders by retrying random names. Failures come back as false, as an empty or fallback string,
 * or as a message built from the system's error text.
 */
#include "host/system/host_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace host {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// The system allocates the text itself, so it is freed with LocalFree. The trailing line break the
// system appends is trimmed, and a code with no text gives "error N".
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : Utf8(message);
}

}  // namespace

std::string LibraryFileName(const std::string& stem) {
  return stem + ".dll";
}

std::string PluginFileName() {
  return LibraryFileName("kvrend01");
}

const char* ProgramSuffix() {
  return ".exe";
}

const char* HostPathSeparators() {
  return "\\/";
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // By full path only, as the platform loads an in-process server: the library's own folder
  // for what it imports, never the current folder.
  HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) *error = path + ": " + SystemMessage(GetLastError());
  return module;
}

void* LibraryExport(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string ProgramFolder() {
  wchar_t self[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  // GetModuleFileNameW returns the buffer size when it had to truncate, so n greater than MAX_PATH
  // means the path did not fit and nothing is returned.
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring dir(self, n);
  // Keeps the separator, so C:\tools\kvrend.exe gives C:\tools\. A name with no separator gives
  // npos + 1, which is 0, and so an empty string.
  dir.erase(dir.find_last_of(L"\\/") + 1);
  return Utf8(dir);
}

std::string TemporaryFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns the size it would need when the buffer is too small; in that case, or on
  // failure, a readable phrase comes back instead of a path.
  return n == 0 || n > MAX_PATH ? std::string("the temporary folder") : Utf8(std::wstring(temp, n));
}

bool MakeTemporaryFile(const std::string& stem, const std::string& suffix, std::string* path) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return false;
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    wchar_t unique[16];
    // Six hex digits from 24 random bits. The temporary path already ends in a separator, so a
    // stem of page and a suffix of .pdf give, for example, kvrend-page-0a1b2c.pdf in that folder.
    swprintf(unique, 16, L"%06x", static_cast<unsigned>(random()) & 0xFFFFFF);
    const std::wstring name =
        std::wstring(temp, n) + L"kvrend-" + Wide(stem) + L"-" + unique + Wide(suffix);
    // CREATE_NEW fails if the name exists, so a file made here is never one that was already
    // there. It is closed empty and only its path is returned.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      *path = Utf8(name);
      return true;
    }
    // Only a name collision is retried, up to 100 times; any other error stops at once.
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool MakePrivateFolder(const std::string& parent, const std::string& stem, std::string* path) {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    wchar_t unique[16];
    swprintf(unique, 16, L"%06x", static_cast<unsigned>(random()) & 0xFFFFFF);
    // The parent is joined with a backslash and the name starts with a dot.
    const std::wstring name = Wide(parent) + L"\\.kvrend-" + Wide(stem) + L"-" + unique;
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      *path = Utf8(name);
      return true;
    }
    // Any failure other than an existing name is reported as EACCES, and 100 collisions in a row
    // as EEXIST, so callers can tell the two apart through errno.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      errno = EACCES;
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

// Binary mode stops the C runtime turning LF into CRLF and treating Ctrl-Z as end of input.
void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace host
