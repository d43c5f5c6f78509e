// File calls over the simulated machine's root folder.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/sim/text_out.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace platform {

namespace {

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Finds an existing entry of dir whose name equals part without case.
std::string MatchEntry(const std::string& dir, const std::string& part) {
  std::error_code ec;
  if (std::filesystem::exists(dir + "/" + part, ec)) return part;
  const std::u16string wanted = FromUtf8(part);
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (EqualsIgnoreCase(FromUtf8(name), wanted)) return name;
  }
  return part;
}

}  // namespace

std::string HostPathUnder(const std::string& root, std::u16string_view path) {
  if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return {};
  const char16_t drive = FoldCase(path[0]);
  if (drive < u'A' || drive > u'Z') return {};
  std::string host = root + "/" + static_cast<char>(drive - u'A' + 'a');
  size_t start = 3;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (part == u"..") return {};  // no climbing out of the machine
    if (!part.empty() && part != u".") host += "/" + MatchEntry(host, Utf8(part));
    start = end + 1;
  }
  return host;
}

std::string HostPath(std::u16string_view windowsPath) {
  return HostPathUnder(sim::machine().FileRoot(), windowsPath);
}

FILE* OpenFile(std::u16string_view windowsPath, const char* mode) {
  const std::string host = HostPath(windowsPath);
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  FILE* f = std::fopen(host.c_str(), mode);
  if (!f) SetLastError(ErrorFromErrno(errno));
  return f;
}

bool ReadWholeFile(std::u16string_view windowsPath, std::string* bytes, size_t maxBytes) {
  FILE* f = OpenFile(windowsPath, "rb");
  if (!f) return false;
  bytes->clear();
  char chunk[4096];
  size_t n;
  bool tooLarge = false;
  while (!tooLarge && (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    tooLarge = n > maxBytes - bytes->size();
    if (!tooLarge) bytes->append(chunk, n);
  }
  const bool ok = !tooLarge && !std::ferror(f);
  std::fclose(f);
  if (tooLarge) {
    bytes->clear();
    SetLastError(ERROR_FILE_TOO_LARGE);
  }
  return ok;
}

}  // namespace platform

DWORD GetFileAttributesW(LPCWSTR path) {
  const std::string host = platform::HostPath(platform::View(path));
  struct stat st {};
  if (host.empty() || lstat(host.c_str(), &st) != 0) {
    SetLastError(host.empty() ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISLNK(st.st_mode)) return FILE_ATTRIBUTE_REPARSE_POINT;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileW(LPCWSTR path) {
  const std::string host = platform::HostPath(platform::View(path));
  if (host.empty() || std::remove(host.c_str()) != 0) {
    SetLastError(host.empty() ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  const std::string host = platform::HostPath(platform::View(path));
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(host.c_str(), 0755) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : platform::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return sim::CopyTextOut(sim::machine().WindowsDirectory(), buffer, size);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return sim::CopyTextOut(sim::machine().TempDirectory(), buffer, size);
}
